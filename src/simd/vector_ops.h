// Which vector operations the batch kernels are written with: highway's for
// the instruction set being compiled, or, for WebAssembly, wasm_ops.h's.
// Each kernel file names them in its per-target namespace as
//   namespace hn = GEXO_VECTOR_OPS;
#pragma once

#if defined(__wasm_simd128__)
#include "simd/wasm_ops.h"
#define GEXO_VECTOR_OPS ::gx::wasm_ops
#else
#define GEXO_VECTOR_OPS ::hwy::HWY_NAMESPACE
#endif
