// Temporary stand-ins until the control kit lands: no frames, no system
// classes, and a message box that only records itself.
#include "zorb/trace.h"
#include "zorb/user_internal.h"

namespace zorb {
void paint_nonclient(HWND) {}
void register_system_classes() {}
}  // namespace zorb

int MessageBox(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  zorb::TraceRecord("MessageBox").str("text", lpText).str("caption", lpCaption).emit();
  return IDOK;
}
