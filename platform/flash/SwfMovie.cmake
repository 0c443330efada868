# Reading and rewriting Flash movies: no Qt, so the tests and the fuzzers
# take it alone, also in a build without the windowed parts.
find_package(ZLIB REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
add_library(swfmovie STATIC ${CMAKE_CURRENT_LIST_DIR}/SwfMovie.cpp)
set_target_properties(swfmovie PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(swfmovie PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(swfmovie PRIVATE ZLIB::ZLIB PkgConfig::LZMA)
