# build-desktop/bin/velmora: the game in an SDL2 window (see src/platform/desktop).
add_executable(velmora ${CMAKE_CURRENT_SOURCE_DIR}/velmora.cpp)
target_compile_options(velmora PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(velmora PRIVATE velmora_desktop velmora_shell)
target_compile_definitions(velmora PRIVATE
  VELMORA_ASSETS="${PROJECT_SOURCE_DIR}/assets"
  VELMORA_PICTURES="${VELMORA_PICTURES_DIR}"
  VELMORA_SOUNDS="${VELMORA_SOUNDS_DIR}")
add_dependencies(velmora velmora_assets)

# The game itself plays five minutes of a script through --script, drawing every frame off-screen,
# and the script's expectations must hold in the window as they do on the headless device.
add_test(NAME desktop.script.play COMMAND velmora --fast --silent --script ${PROJECT_SOURCE_DIR}/tests/desktop/bench/play.scn)
set_tests_properties(desktop.script.play PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2" TIMEOUT 900)
# A command the window does not play stops the script at once, with exit status 2 and its line.
add_test(NAME desktop.script.refuses_restart
         COMMAND sh -c "out=$(\"$0\" --fast --silent --script \"$1\" 2>&1); status=$?; echo \"$out\"; test $status -eq 2 && echo \"$out\" | grep -q 'restart.scn:4: the desktop does not play restart'"
                 $<TARGET_FILE:velmora> ${PROJECT_SOURCE_DIR}/tests/desktop/scripts/restart.scn)
set_tests_properties(desktop.script.refuses_restart PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2")
# On a machine without a sound device (here: OpenAL's ALSA output asked for a card that does not
# exist) the game says so once and nothing of ALSA's or OpenAL's own complaints reaches the player.
add_test(NAME desktop.script.no_sound_device_said_once
         COMMAND sh -c "out=$(\"$0\" --fast --script \"$1\" 2>&1); status=$?; echo \"$out\"; test $status -eq 0 && test $(echo \"$out\" | grep -c 'no sound device: playing silent') -eq 1 && ! echo \"$out\" | grep -q -e 'ALSA lib' -e 'AL lib'"
                 $<TARGET_FILE:velmora> ${PROJECT_SOURCE_DIR}/tests/desktop/scripts/lobby.scn)
set_tests_properties(desktop.script.no_sound_device_said_once PROPERTIES
                     ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2;ALSOFT_DRIVERS=alsa;ALSA_CARD=no-such-card")
# The shipped game's debug buttons take no taps (tests/desktop/scripts/debug_buttons.scn).
add_test(NAME desktop.script.debug_buttons_take_no_taps
         COMMAND velmora --fast --silent --script ${PROJECT_SOURCE_DIR}/tests/desktop/scripts/debug_buttons.scn)
set_tests_properties(desktop.script.debug_buttons_take_no_taps PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2")
# While an ad shows, the back key is the ad's (tests/desktop/scripts/back_key_on_ad.scn).
add_test(NAME desktop.script.back_key_on_ad
         COMMAND velmora --fast --silent --script ${PROJECT_SOURCE_DIR}/tests/desktop/scripts/back_key_on_ad.scn)
set_tests_properties(desktop.script.back_key_on_ad PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2")
# The game by keys alone: focus, its ring and the window's title (tests/desktop/scripts/keys.scn).
add_test(NAME desktop.script.keys
         COMMAND velmora --fast --silent --no-ads --script ${PROJECT_SOURCE_DIR}/tests/desktop/scripts/keys.scn)
set_tests_properties(desktop.script.keys PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2")
# A session recorded with --record replays on the headless device to the same profile
# (tests/desktop/record_replays.sh).
add_test(NAME desktop.record.replays
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/desktop/record_replays.sh $<TARGET_FILE:velmora>
                 $<TARGET_FILE:velmora-headless> ${PROJECT_SOURCE_DIR}/tests/desktop/scripts/record.scn
                 ${CMAKE_CURRENT_BINARY_DIR}/record-replays)
set_tests_properties(desktop.record.replays PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;LP_NUM_THREADS=2")
