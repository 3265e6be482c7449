# build-web/site: the web game (see src/platform/web) and everything the page loads, made by
# tools/web/assemble from the toolchain's output and the build-time artwork and sounds.
add_subdirectory(${PROJECT_SOURCE_DIR}/src/platform/web ${CMAKE_BINARY_DIR}/platform-web)

set(web_assets ${PROJECT_SOURCE_DIR}/assets)
add_executable(velmora-web ${CMAKE_CURRENT_SOURCE_DIR}/velmora-web.cpp)
target_compile_options(velmora-web PRIVATE ${VELMORA_WARNINGS})
target_link_libraries(velmora-web PRIVATE velmora_web velmora_shell)
# The layouts are read where the game looks for them; the fonts where the front end does.
file(GLOB web_layouts CONFIGURE_DEPENDS ${web_assets}/art/*.json)
set(web_preload)
foreach(f ${web_layouts})
  list(APPEND web_preload "--preload-file=${f}@${f}")
endforeach()
# The fonts cut to what the renderer bakes (ASCII and Latin-1, Renderer.cpp): the whole fonts are
# nine tenths of the data package and of no use to it. Outlines and metrics stay as they are;
# only the hinting, which the rasteriser ignores, goes.
set(web_font_dir ${CMAKE_BINARY_DIR}/assets/fonts)
set(web_fonts)
foreach(face Bold Black)
  set(font ${web_font_dir}/Lato-${face}.ttf)
  add_custom_command(
    OUTPUT ${font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_font_dir}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            pyftsubset ${web_assets}/fonts/Lato-${face}.ttf --unicodes=U+0020-00FF --no-hinting
            --output-file=${font}
    DEPENDS ${web_assets}/fonts/Lato-${face}.ttf
    COMMENT "Cutting Lato ${face} to ASCII and Latin-1")
  list(APPEND web_fonts ${font})
endforeach()
add_custom_target(web-fonts DEPENDS ${web_fonts})
target_link_options(velmora-web PRIVATE
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  ${web_preload}
  "--preload-file=${web_font_dir}/Lato-Bold.ttf@/fonts/Lato-Bold.ttf"
  "--preload-file=${web_font_dir}/Lato-Black.ttf@/fonts/Lato-Black.ttf")
set_target_properties(velmora-web PROPERTIES OUTPUT_NAME velmora SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-out
                      LINK_DEPENDS "${web_layouts};${web_fonts}")
add_dependencies(velmora-web web-fonts)

# Build-time assets, as the desktop makes them.
set(web_pictures ${CMAKE_BINARY_DIR}/assets/pictures)
set(web_sounds ${CMAKE_BINARY_DIR}/assets/sounds)
file(GLOB_RECURSE web_svgs CONFIGURE_DEPENDS ${web_assets}/art/pictures/*.svg)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/assets/pictures.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/tools/art/rasterise ${web_assets}/art/pictures ${web_pictures}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/assets/pictures.stamp
  DEPENDS ${web_svgs} ${PROJECT_SOURCE_DIR}/tools/art/rasterise
  COMMENT "Rasterising the artwork")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/assets/sounds.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/tools/sound/make_sounds ${web_sounds}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/assets/sounds.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/sound/make_sounds
  COMMENT "Making the sounds")

file(GLOB web_tools CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/web/site/*)
add_custom_target(site ALL
  COMMAND node ${PROJECT_SOURCE_DIR}/tools/web/assemble.mjs
          --out ${CMAKE_BINARY_DIR}/site --build ${CMAKE_BINARY_DIR}/web-out
          --pictures ${web_pictures} --sounds ${web_sounds} --icon ${web_assets}/art/pictures/splash/logo.svg
          --art ${web_assets}/art
          --cache ${CMAKE_BINARY_DIR}/assets/web-cache --template ${PROJECT_SOURCE_DIR}/tools/web/site
  DEPENDS velmora-web ${CMAKE_BINARY_DIR}/assets/pictures.stamp ${CMAKE_BINARY_DIR}/assets/sounds.stamp
          ${PROJECT_SOURCE_DIR}/tools/web/assemble.mjs ${web_tools} ${web_layouts}
  COMMENT "Assembling the site in build-web/site"
  USES_TERMINAL)
