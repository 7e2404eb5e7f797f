# The browser client's bundle, built by Vite from web/ and embedded into the server as the file
# table of visual-cli/assets (cmake/web_assets_table.cmake writes the table's source).
#
#   TARNEL_WEB_DIST  a bundle built elsewhere, embedded as it is instead of building web/
#   TARNEL_WEB       OFF: a server without the client (the empty table)
#
# The bundle is rebuilt when a file of web/ that the configure saw changes, or a C++ definition
# the client's generated protocol files are read from. A new client module is always imported by
# an existing one, whose change triggers the rebuild.
#
# Without npm or web/node_modules the table stays empty and GET / answers 500: the configure warns,
# the build configures again by itself once the packages arrive (tools/bootstrap.sh installs them),
# and until then tools/build.sh fails after building, unless TARNEL_WEB is OFF.
set(TARNEL_WEB_DIST "" CACHE PATH "A built client bundle to embed instead of building web/")
option(TARNEL_WEB "Embed the browser client" ON)

# tarnel_web_assets(<target>): adds the generated table source to the server library <target>.
function(tarnel_web_assets target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_web_assets.cpp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/web_assets_table.cmake)
  set(web ${PROJECT_SOURCE_DIR}/web)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/generated)
  find_program(TARNEL_NPM npm)
  if(TARNEL_WEB AND TARNEL_WEB_DIST)
    file(GLOB_RECURSE dist_files ${TARNEL_WEB_DIST}/*)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DDIST=${TARNEL_WEB_DIST} -DOUT=${out} -P ${script}
      DEPENDS ${dist_files} ${script}
      COMMENT "Embedding the client bundle of ${TARNEL_WEB_DIST}"
      VERBATIM)
  elseif(TARNEL_WEB AND TARNEL_NPM AND EXISTS ${web}/node_modules/.bin/vite)
    set(dist ${CMAKE_CURRENT_BINARY_DIR}/web-dist)
    file(GLOB_RECURSE web_sources ${web}/src/* ${web}/scripts/*)
    set(protocol_sources
        visual-core/protocol/message_type.h visual-core/model/meta_graph.cpp
        visual-core/model/typed_value.cpp visual-core/model/record_cell.cpp
        visual-core/model/layout_kernel.cpp visual-core/model/core_error.h
        visual-core/protocol/request_kinds.h)
    list(TRANSFORM protocol_sources PREPEND ${PROJECT_SOURCE_DIR}/)
    # Each build folder gets a bundle of its own, so that two configurations never share one.
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${TARNEL_NPM} run --silent build -- --logLevel warn --outDir ${dist} --emptyOutDir
      COMMAND ${CMAKE_COMMAND} -DDIST=${dist} -DOUT=${out} -P ${script}
      WORKING_DIRECTORY ${web}
      DEPENDS ${web_sources} ${protocol_sources} ${web}/index.html ${web}/package.json
              ${web}/package-lock.json ${web}/vite.config.mjs ${web}/tsconfig.json ${script}
      COMMENT "Building and embedding the browser client"
      VERBATIM)
  else()
    if(TARNEL_WEB)
      message(WARNING "tarnel-visual: npm or web/node_modules is missing (tools/bootstrap.sh "
                      "installs them): this server is built without its browser client")
      # The build configures again once the packages arrive: it depends on the nearest folder of
      # the path to vite that exists, whose time changes when the next step of the path appears.
      set(vite_folder ${web})
      foreach(step node_modules node_modules/.bin)
        if(IS_DIRECTORY ${web}/${step})
          set(vite_folder ${web}/${step})
        endif()
      endforeach()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vite_folder})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DDIST= -DOUT=${out} -P ${script}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # Whether the table holds the client, for the tests that read it, and for tools/build.sh, which
  # fails when the client was asked for (TARNEL_WEB) and could not be built.
  set(missing ${CMAKE_BINARY_DIR}/tarnel_web_client_missing)
  file(REMOVE ${missing})
  if(TARNEL_WEB AND (TARNEL_WEB_DIST OR (TARNEL_NPM AND EXISTS ${web}/node_modules/.bin/vite)))
    set_property(GLOBAL PROPERTY TARNEL_WEB_EMBEDDED ON)
  elseif(TARNEL_WEB)
    file(WRITE ${missing} "npm or web/node_modules/.bin/vite is missing\n")
  endif()
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
