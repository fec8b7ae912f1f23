# The Windows build made on Linux with MinGW-w64 (cmake/MinGWToolchain.cmake,
# driven by Tools/build-windows.sh). Its programs run under wine64.

# Test programs are asked for their tests when ctest runs, inside the test
# run's network namespace, and never during the build: Wine's server, which
# opens every socket of its programs, stays in the namespace it was started in.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Debian's JUCE modules use the system's zlib, libpng and libjpeg instead of
# their bundled copies; the Windows build links static ones.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# JUCE gives the Standalone its version resource; the VST3 module gets the same.
_juce_add_resources_rc(CorvanthRuvirev CorvanthRuvirev_VST3)
