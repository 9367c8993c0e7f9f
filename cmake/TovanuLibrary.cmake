# tovanu_add_library(name): a static library of every .cpp in the current folder.
function(tovanu_add_library name)
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT _sources)
        # A module whose first source is still to come.
        set(_sources ${CMAKE_BINARY_DIR}/generated/empty.cpp)
        file(WRITE ${_sources} "")
    endif()
    add_library(${name} STATIC ${_sources})
endfunction()
