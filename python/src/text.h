// The library's tables (zones, datums) and its text layer (gexo/text.hpp) for
// the Python package: registered on the module by native.cpp.
#pragma once

#include <pybind11/pybind11.h>

namespace gexo_python {

void bind_text(pybind11::module_& m);

} // namespace gexo_python
