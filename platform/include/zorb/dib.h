// How the DIB calls convert 8-bit rows. Where the processor has AVX-512 VBMI
// they use vector code, otherwise plain table lookups; both give the same
// pixels. Tests switch the vector code off to check the plain code too.
#pragma once

namespace zorb {

bool dib_vector_rows_available();
// Turns the vector code on (where available) or off.
void dib_use_vector_rows(bool on);
bool dib_vector_rows();

}  // namespace zorb
