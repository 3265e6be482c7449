// Built only by the layers test, which passes when this does not compile: the machine library
// does not link the shell, so the shell's headers are not on its include path either.
#include "shell/Main.h"
