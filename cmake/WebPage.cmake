# The page: munch-lanes.js and .wasm, the packaged assets and fonts (munch-lanes.data), and the files of
# web/ (index.html, the page's script) copied beside them.
set_target_properties(munch-lanes PROPERTIES SUFFIX ".js")
set(munch_web_fonts
    /usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(munch_web_files)
foreach(font ${munch_web_fonts})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing (scripts/setup-web installs fonts-quicksand and fonts-dejavu-core)")
  endif()
  # Kept at the same path, where the glyph atlas looks for it.
  list(APPEND munch_web_files "SHELL:--preload-file ${font}@${font}")
endforeach()
list(APPEND munch_web_files "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/levels@/assets/levels")
target_link_options(
  munch-lanes PRIVATE
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  # SDL's audio calls these page functions (it resumes the audio context on the first tap or key).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web-library-funcs.json
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS
  -sDISABLE_EXCEPTION_CATCHING=0
  -lidbfs.js
  ${munch_web_files})
file(GLOB munch_web_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/levels/*)
set_property(TARGET munch-lanes APPEND PROPERTY LINK_DEPENDS ${munch_web_assets})
file(GLOB munch_web_page LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
foreach(file ${munch_web_page})
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${CMAKE_BINARY_DIR}/${name} COPYONLY)
endforeach()
