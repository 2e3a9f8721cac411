# Writes OUTPUT, a C++ source that holds the page template TEMPLATE and the bundled page script
# SCRIPT as raw string literals, so corvane-view carries its whole page in the executable.
file(READ ${TEMPLATE} page_template)
file(READ ${SCRIPT} page_script)

# Inside a <script> element the HTML parser ends the element at "</script" and changes state
# at "<!--", whatever the JavaScript means by them.
string(TOLOWER "${page_script}" lowered_script)
foreach(forbidden "</script" "<!--")
  string(FIND "${lowered_script}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The bundled page script holds \"${forbidden}\", which would break the page")
  endif()
endforeach()
foreach(text page_template page_script)
  string(FIND "${${text}}" ")corvane_page\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${text} holds the raw string delimiter of the generated source")
  endif()
endforeach()

file(WRITE ${OUTPUT} "// Generated from viewer/ by cmake/EmbedViewer.cmake; not to be edited.\n"
  "#include \"view/ViewerResources.h\"\n\n"
  "namespace View {\n\n"
  "std::string_view PageTemplate() {\n"
  "  static const char text[] = R\"corvane_page(${page_template})corvane_page\";\n"
  "  return std::string_view(text, sizeof text - 1);\n}\n\n"
  "std::string_view PageScript() {\n"
  "  static const char text[] = R\"corvane_page(${page_script})corvane_page\";\n"
  "  return std::string_view(text, sizeof text - 1);\n}\n\n"
  "}  // namespace View\n")
