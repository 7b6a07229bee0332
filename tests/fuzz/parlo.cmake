# parlo's fuzz targets: arbitrary bytes as a catalog file for parlo_open, arbitrary NLSPATH
# values and names for its search, and arbitrary text as a PO file for parlo-mkcat's reader
# (whole and in pieces, with a round trip through its quoting).
pelaro_fuzz_target(parlo SOURCES ${CMAKE_SOURCE_DIR}/tests/parlo/parlo_fuzz.cpp
                   LIBS parlo_static)
pelaro_fuzz_target(parlo_nlspath SOURCES ${CMAKE_SOURCE_DIR}/tests/parlo/nlspath_fuzz.cpp
                   LIBS parlo_static)
pelaro_fuzz_target(parlo_po SOURCES ${CMAKE_SOURCE_DIR}/tests/parlo/po_fuzz.cpp
                   LIBS parlo_po)
