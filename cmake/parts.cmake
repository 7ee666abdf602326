# vkp_part(NAME ...) makes the folder NAME of the source tree visible as
# "NAME/..." to NAME's own target and to the targets that link it, and to no
# one else: each part gets an include root of its own in the build tree that
# holds nothing but a link to its folder.
function(vkp_part_include_root name out)
  set(root ${PROJECT_BINARY_DIR}/parts/${name})
  if(NOT EXISTS ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# vkp_part(NAME [INTERFACE] [SOURCES ...] [LINKS ...])
function(vkp_part name)
  cmake_parse_arguments(PART "INTERFACE" "" "SOURCES;LINKS" ${ARGN})
  vkp_part_include_root(${name} root)
  if(PART_INTERFACE)
    add_library(vkp_${name} INTERFACE)
    target_include_directories(vkp_${name} INTERFACE ${root})
    target_link_libraries(vkp_${name} INTERFACE ${PART_LINKS})
  else()
    add_library(vkp_${name} STATIC ${PART_SOURCES})
    target_include_directories(vkp_${name} PUBLIC ${root})
    target_link_libraries(vkp_${name} PUBLIC ${PART_LINKS})
  endif()
endfunction()
