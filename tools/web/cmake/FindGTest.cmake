# The web build compiles no GoogleTest units (they run natively); the project's find_package(GTest)
# is satisfied without looking in the host's libraries, which the web toolchain cannot link.
set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
