# The assessment time-out body; included from this folder's CMakeLists.
plugin_library(plugin_timeout_response SOURCES timeout_response.cc DEPS plugin_patching)
plugin_test(timeout_response_test SOURCES timeout_response_test.cc DEPS plugin_timeout_response)
