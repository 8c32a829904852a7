# The settings file's text, read and written, without the toolkit: the shell builds it
# into the monitor and the fuzz preset builds it for its targets.
add_library(zepral_settings_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_content.cpp)
# Included by the path from shell/, as the rest of the shell is.
target_include_directories(zepral_settings_text PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(zepral_settings_text
  PUBLIC zepral_link nlohmann_json::nlohmann_json PRIVATE zepral_options)
