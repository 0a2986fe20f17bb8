velm_test(store_basics_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Md5Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmluTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConstantsuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilsuTest.cpp
  LIBS velm_store)

# Fuzz target of the exchange-file reader and HtmlToText: built only by clang
# with libFuzzer (run it by hand: XmluFuzz -max_total_time=60 <corpus copy>).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles(
    "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
    VELM_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(VELM_HAVE_LIBFUZZER)
    add_executable(XmluFuzz ${CMAKE_CURRENT_LIST_DIR}/XmluFuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../Xmlu.cpp)
    set_target_properties(XmluFuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(XmluFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(XmluFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_include_directories(XmluFuzz PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(XmluFuzz PRIVATE Qt6::Core)
  endif()
endif()
