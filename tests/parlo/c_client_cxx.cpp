// tests/parlo/c_client_cxx.cpp: the C client compiled as C++17, so that both headers keep
// working in C++ programs (extern "C", noexcept) under -Wall -Wextra -Werror.
#include "c_client_test.c"
