# Each folder of the tree is a library (a few folders hold two, as media/ and
# cli/), and its headers are reached as "<folder>/<file>.h" only from the
# targets that link it: a folder's library links only the layers below it,
# so that an include that runs upward fails to build. The top of the tree is
# on no include path. Instead each folder has a folder of its own in the
# build tree, build/include/<folder>, holding one link, named after the
# folder, to the folder's sources; that is the include directory its library
# hands to whatever links it.

# quarvel_folder_includes(TARGET SCOPE FOLDER...): the headers of FOLDER...
# for TARGET. A folder's own library takes its folder PUBLIC; a test, a
# benchmark or a fuzz target that builds a folder's source itself, without its
# library, takes that folder PRIVATE.
function(quarvel_folder_includes target scope)
  foreach(folder ${ARGN})
    set(dir ${CMAKE_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${dir}>)
  endforeach()
endfunction()
