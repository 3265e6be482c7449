# build/bin/velmora: the game in an SDL2 window (see src/platform/desktop).
add_executable(velmora ${CMAKE_CURRENT_SOURCE_DIR}/velmora.cpp)
target_compile_options(velmora PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(velmora PRIVATE velmora_desktop velmora_shell)
target_compile_definitions(velmora PRIVATE
  VELMORA_ASSETS="${PROJECT_SOURCE_DIR}/assets"
  VELMORA_PICTURES="${VELMORA_PICTURES_DIR}"
  VELMORA_SOUNDS="${VELMORA_SOUNDS_DIR}")
add_dependencies(velmora velmora_assets)
# The desktop preset asks for the game beside the headless programs (build/bin) through the cache;
# the project's own default would put it in build-desktop/bin.
if(DEFINED CACHE{CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  set_target_properties(velmora PROPERTIES RUNTIME_OUTPUT_DIRECTORY $CACHE{CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
