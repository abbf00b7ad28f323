# Build-time assets of the user interface (included by src/CMakeLists.txt once kv_ui exists):
#   kv_icons.ttf           our icon font, made from Debian's Material Design icon font
#   icon_roles_table.inc   the icon role table for the program (from icon_roles.tsv)
#   program_chars.inc      every non-ASCII character of the program's string literals
# and the files compiled into the program (embedded_assets.cpp): the palette and theme
# texts, Inter and the icon font.
set(_kv_theme ${CMAKE_CURRENT_SOURCE_DIR}/ui/theme)
set(_kv_gen ${CMAKE_CURRENT_BINARY_DIR}/ui_generated)
file(MAKE_DIRECTORY ${_kv_gen})

# fontTools is a Debian package: use Debian's interpreter, not the first python3 on PATH.
find_program(KV_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(KV_MATERIAL_ICONS_TTF
  /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
set(KV_MATERIAL_ICONS_CODEPOINTS
  /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss)
set(KV_INTER_OTF /usr/share/fonts/opentype/inter/Inter-Regular.otf)
foreach(f ${KV_MATERIAL_ICONS_TTF} ${KV_MATERIAL_ICONS_CODEPOINTS} ${KV_INTER_OTF})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "${f} is missing: install fonts-material-design-icons-iconfont and "
                        "fonts-inter (scripts/test installs them)")
  endif()
endforeach()

add_custom_command(
  OUTPUT ${_kv_gen}/kv_icons.ttf ${_kv_gen}/icon_roles_table.inc
  COMMAND ${KV_DEBIAN_PYTHON} ${_kv_theme}/make_icon_font.py ${_kv_theme}/icon_roles.tsv
          ${KV_MATERIAL_ICONS_TTF} ${KV_MATERIAL_ICONS_CODEPOINTS}
          ${_kv_gen}/kv_icons.ttf ${_kv_gen}/icon_roles_table.inc
  DEPENDS ${_kv_theme}/make_icon_font.py ${_kv_theme}/icon_roles.tsv ${KV_MATERIAL_ICONS_TTF}
  COMMENT "Building the icon font"
  VERBATIM)

file(GLOB_RECURSE _kv_program_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
add_custom_command(
  OUTPUT ${_kv_gen}/program_chars.inc
  COMMAND ${KV_DEBIAN_PYTHON} ${_kv_theme}/collect_program_chars.py ${_kv_gen}/program_chars.inc
          ${CMAKE_CURRENT_SOURCE_DIR}
  DEPENDS ${_kv_theme}/collect_program_chars.py ${_kv_program_sources}
  COMMENT "Collecting the characters of the program's texts"
  VERBATIM)

target_sources(kv_ui PRIVATE
  ${_kv_gen}/kv_icons.ttf ${_kv_gen}/icon_roles_table.inc ${_kv_gen}/program_chars.inc)
target_include_directories(kv_ui PRIVATE ${_kv_gen})
target_link_libraries(kv_ui PUBLIC Threads::Threads)

set(_kv_embedded
  ${_kv_theme}/palette.jsonc ${_kv_theme}/theme_dark.jsonc ${_kv_theme}/theme_light.jsonc
  ${KV_INTER_OTF} ${_kv_gen}/kv_icons.ttf)
set_source_files_properties(${_kv_theme}/embedded_assets.cpp PROPERTIES
  COMPILE_DEFINITIONS
    "KV_ASSET_PALETTE=\"${_kv_theme}/palette.jsonc\";KV_ASSET_DARK_THEME=\"${_kv_theme}/theme_dark.jsonc\";KV_ASSET_LIGHT_THEME=\"${_kv_theme}/theme_light.jsonc\";KV_ASSET_INTER_FONT=\"${KV_INTER_OTF}\";KV_ASSET_ICON_FONT=\"${_kv_gen}/kv_icons.ttf\""
  OBJECT_DEPENDS "${_kv_embedded}")
