# zeph_glob_sources(VAR DIR): the .cpp files of one folder. Modules add files
# by creating them; no list to edit.
function(zeph_glob_sources var dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# zeph_add_gtest_dir(DIR LIBS...): every test_*.cpp of DIR becomes one test program.
function(zeph_add_gtest_dir dir)
  file(GLOB found CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  foreach(src ${found})
    get_filename_component(stem ${src} NAME_WE)
    zeph_add_gtest(${stem} SOURCES ${src} LIBS ${ARGN})
  endforeach()
endfunction()

# zeph_glob_sources_recurse(VAR DIR): the .cpp files of a folder and its sub-folders.
function(zeph_glob_sources_recurse var dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${found} PARENT_SCOPE)
endfunction()
