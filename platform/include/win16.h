// win16.h - the subset of the 16-bit Windows KERNEL, USER and GDI interfaces
// that Zorb calls, with 16-bit handles and the Win16 integer widths.
//
// This header is the program's whole view of the system. Everything behind it
// lives in platform/ and is written for this project.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types. In Win16 an int is 16 bits wide; the program uses `short`
// (or the typedefs below) wherever the width matters.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Narrower than the host's unsigned int, so larger values are cut on the way in: 70000 arrives as
// 4464.
typedef uint16_t UINT;
// A full host int, not 16 bits, so records that hold a BOOL do not have their Win16 layout in
// memory.
typedef int BOOL;
// Fixed at 32 bits because the host's long may have 64, which would break the bitmap headers
// below.
typedef int32_t LONG;
typedef uint16_t WPARAM;
// Too narrow for a pointer on a 64-bit host; it usually carries a number or two packed 16-bit
// halves.
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
// Red is in the low byte, 0x00BBGGRR, the reverse of the 0x00RRGGBB pixels of a Surface, so the
// two cannot be copied into each other.
typedef DWORD COLORREF;

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define PASCAL
#define FAR
#define NEAR
#define WINAPI
#define CALLBACK
#define _export

// Handles are 16-bit values; 0 is the null handle.
typedef WORD HANDLE;
// All these handle names are the same integer type: the compiler accepts an HDC where an HWND is
// wanted, and overloads cannot tell them apart.
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HFONT;
typedef HANDLE HPALETTE;
typedef HANDLE HBITMAP;
typedef HANDLE HRGN;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HRSRC;
typedef HANDLE HCURSOR;
typedef HANDLE HICON;
typedef HANDLE HMENU;
// A signed int and not a HANDLE: failure is HFILE_ERROR, -1, so a test against 0 does not detect
// it.
typedef int HFILE;

#define HFILE_ERROR ((HFILE)-1)

// The result is unsigned. A packed coordinate has to be cast to short to get its sign back: -5 is
// stored as 0xFFFB and reads as 65531 without the cast.
#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w) & 0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
// Both halves are cut to 16 bits before they are joined, so a negative low half does not spill
// into the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))

// Each part is cut to a byte, so 256 becomes 0 rather than full strength. RGB(255, 128, 0) is
// 0x000080FF.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c) & 0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))

// Integer resource names and types: small values carried in a pointer.
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))
// Must be asked before a name is read as a string, since a small value is no address. A null
// pointer passes the test as well, as number 0.
#define IS_INTRESOURCE(p) (((uintptr_t)(p)) <= 0xFFFF)
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_NAMETABLE MAKEINTRESOURCE(15)

// ---------------------------------------------------------------------------
// Records.
struct POINT {
  // Signed, since a point may lie left of or above the origin; the range is -32768 to 32767.
  short x;
  short y;
};

// Right and bottom lie just outside the rectangle, so the width is right - left: 10 to 30 covers
// columns 10 to 29, which is 20.
struct RECT {
  short left;
  short top;
  short right;
  short bottom;
};
typedef RECT* LPRECT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// A bare function pointer carries no state of its own, so a procedure that serves several windows
// has to tell them apart by the HWND.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT, DWORD);

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// BeginPaint fills this and EndPaint takes it back, so one record has to live through the whole
// painting.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

// WM_GETMINMAXINFO: lParam stands for one, filled with the system's
// defaults; MessagePointer(lParam) gives it (see there).
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;       // a maximized window's size
  POINT ptMaxPosition;   // and its top-left corner
  POINT ptMinTrackSize;  // the smallest size sizing gives
  POINT ptMaxTrackSize;  // the largest
};

// The order is height before width and y before x, the opposite of CreateWindow's arguments; an
// initializer without field names has to follow it.
struct CREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  short cy;
  short cx;
  short y;
  short x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

#pragma pack(push, 1)
// The packed records here match the bytes of a bitmap file or resource, so their fields may be
// neither reordered nor widened.
struct BITMAPINFOHEADER {
  DWORD biSize;
  // In pixels, while stored rows are padded to four bytes: 10 pixels at 8 bits take 12 bytes a
  // row.
  LONG biWidth;
  // A positive height means the bottom row comes first in the pixel data.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for uncompressed pixels; the size then has to be worked out from the padded row
  // length and the height.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // 0 means the full table for the bit depth, so 256 entries at 8 bits, not an empty one.
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

// Blue comes first here but red in PALETTEENTRY, so colours are moved between the two field by
// field, not as blocks.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Stands for a table of any length. sizeof counts one entry, so a header with 256 colours needs
  // 40 + 256 * 4 = 1064 bytes.
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

// Here the packing matters: with natural alignment two bytes would follow bfType and the record
// would grow from 14 to 16 bytes.
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  // Counted from the start of this file header, not from the end of the headers.
  DWORD bfOffBits;
};
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // As with bmiColors, one entry stands for palNumEntries of them: 256 colours need 4 + 256 * 4 =
  // 1028 bytes.
  PALETTEENTRY palPalEntry[1];
};
typedef LOGPALETTE* LPLOGPALETTE;
#pragma pack(pop)

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  UINT nErrCode;
  BYTE reserved[4];
  // The terminating zero is included, so the longest path has 127 characters.
  char szPathName[128];
};

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L

// ---------------------------------------------------------------------------
// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Makes GetMessage return 0, which ends the message loop, so it is not dispatched to a window.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
// The non-client mouse messages run parallel to the client ones, each 0x0160 lower: WM_LBUTTONDOWN
// 0x0201 becomes 0x00A1. Their wParam holds a hit-test code instead of the MK_ flags.
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// The system key messages are the plain ones plus 4, in the same order.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// Numbers from here up belong to the window class: the BM_ messages below start at this value too,
// so one means something only together with the class it is sent to.
#define WM_USER 0x0400

// WM_NCHITTEST results.
#define HTERROR (-2)
// Negative, so a hit-test result has to stay signed; held in a 16-bit WPARAM it would read as
// 0xFFFF.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18

// WM_SYSCOMMAND codes. The low four bits are the system's own: SC_SIZE
// carries which edge is dragged (1 left ... 8 bottom right, in the order of
// HTLEFT ... HTBOTTOMRIGHT), SC_MOVE 2 for a drag by the caption.
#define SC_SIZE 0xF000
// Compare after masking with 0xFFF0: a drag by the caption arrives as 0xF012 and matches only once
// the low bits are gone. For SC_SIZE those bits are the hit-test code minus 9, so HTBOTTOMLEFT,
// 16, gives 0xF007.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130

// Menu item flags (AppendMenu, EnableMenuItem).
#define MF_STRING 0x0000
// MF_STRING, MF_ENABLED and MF_BYCOMMAND are all 0, so they cannot be tested with a mask; they
// hold when the opposing bits are absent.
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_BYCOMMAND 0x0000
// Changes what the item argument means, from a command id to an index counted from 0.
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800

// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008

// Mouse key state in wParam of mouse messages.
#define MK_LBUTTON 0x0001
// These are bits that can be combined, unlike the VK_ codes below: VK_MBUTTON is 0x04, which as a
// mask would be MK_SHIFT.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
// The function keys are consecutive, so Fn is VK_F1 + n - 1: F10 is 0x70 + 9 = 0x79.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B

// ---------------------------------------------------------------------------
// Window classes and styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

#define WS_OVERLAPPED 0x00000000L
// The top bit: the style of a popup read back as a LONG is negative, so test it with a mask and
// not by size.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// This is WS_BORDER and WS_DLGFRAME together. A plain bordered window also gives a non-zero result
// under this mask, so compare the result with the whole value.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The same bits as WS_GROUP and WS_TABSTOP above: they mean boxes in the caption of a top-level
// window and keyboard order for a control.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

// The cast makes it -32768, and it stays so when widened to CreateWindow's int arguments; a bare
// 0x8000 would be 32768 and not compare equal.
#define CW_USEDEFAULT ((short)0x8000)

// Button styles, messages and notifications.
#define BS_PUSHBUTTON 0x00000000L
// Button kinds are numbers, not flags: 6, BS_AUTO3STATE, contains the bits of 2 and 4. Mask the
// low four bits and compare for equality.
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BN_CLICKED 0

// Static styles.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L

// Scroll bars.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SB_HORZ 0
#define SB_VERT 1
// With this the HWND is the scroll bar control itself; with SB_HORZ or SB_VERT it is the window
// that owns the bar.
#define SB_CTL 2
#define SB_LINEUP 0
// One set of codes serves both directions: on a horizontal bar up means left and down means right.
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
// Sent again and again while the thumb is dragged, whereas SB_THUMBPOSITION comes once, when it is
// let go.
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// GetWindowWord / GetWindowLong indices.
#define GWW_HINSTANCE (-6)
// Negative indices reach what the system keeps about a window; those from 0 up address the
// cbWndExtra bytes of its class.
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)

// MessageBox.
#define MB_OK 0x0000
#define MB_ICONHAND 0x0010
// The icons are values in one four-bit field: 0x30 includes the bit of MB_ICONHAND, so mask with
// 0x00F0 and compare.
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define IDOK 1
#define IDCANCEL 2

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CXHSCROLL 21
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35

// System colours.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20

// Cursors.
#define IDC_ARROW MAKEINTRESOURCE(32512)

// ---------------------------------------------------------------------------
// GDI constants.
#define WHITE_BRUSH 0
// These are indices for GetStockObject, not handles: WHITE_BRUSH is 0, which used as a handle
// would be the null one. Brushes, pens, the font and the palette share one numbering.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15

#define PS_SOLID 0
#define PS_NULL 5

#define TRANSPARENT 1
#define OPAQUE 2

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3

#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indices into the palette selected in the device context, not
// RGBQUADs, and so takes half the space.
#define DIB_PAL_COLORS 1

#define SRCCOPY 0x00CC0020L

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
// Vertical centring and bottom alignment take effect only together with DT_SINGLELINE.
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
// Measures without drawing and writes the size back, which is why DrawText takes a rectangle that
// is not const.
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// ---------------------------------------------------------------------------
// KERNEL constants.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_CREATE 0x1000
#define OF_EXIST 0x4000

// ---------------------------------------------------------------------------
// KERNEL functions.
HRSRC FindResource(HINSTANCE hInstance, LPCSTR lpName, LPCSTR lpType);
// FindResource only locates a resource; the handle from here still has to go through LockResource
// before there are bytes to read.
HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo);
void* LockResource(HGLOBAL hResData);
BOOL FreeResource(HGLOBAL hResData);
DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo);
int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax);

HGLOBAL GlobalAlloc(UINT uFlags, DWORD dwBytes);
// A 16-bit handle is no address, so the memory can be reached only through the pointer returned
// here.
void* GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
DWORD GlobalSize(HGLOBAL hMem);
// A resource is unlocked as global memory, so handles from LoadResource have to be ones
// GlobalUnlock understands.
#define UnlockResource(h) GlobalUnlock(h)

HFILE OpenFile(LPCSTR lpFileName, OFSTRUCT* lpReOpenBuff, UINT uStyle);
LONG _llseek(HFILE hFile, LONG lOffset, int nOrigin);
// Count and result are 16 bits, and HFILE_ERROR cut to a UINT is 65535, so one call can ask for at
// most 65534 bytes without confusion. A read of 100000 takes two: 65534 and 34466.
UINT _lread(HFILE hFile, void* lpBuffer, UINT uBytes);
UINT _lwrite(HFILE hFile, const void* lpBuffer, UINT uBytes);
HFILE _lclose(HFILE hFile);
UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize);

// Takes no size, nor do lstrcat and wsprintf: the caller's buffer has to hold the whole result and
// its terminating zero.
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
LPSTR lstrcat(LPSTR dst, LPCSTR src);
int lstrlen(LPCSTR s);
int lstrcmpi(LPCSTR a, LPCSTR b);
int wsprintf(LPSTR buffer, LPCSTR format, ...);

// The program's C runtime time(): seconds since 1 January 1970. The host
// decides what "now" is, so a run can be given a fixed calendar time.
long crt_time(long* t);

// ---------------------------------------------------------------------------
// USER functions.
BOOL RegisterClass(const WNDCLASS* lpWndClass);
// The arguments are ints, but CREATESTRUCT and RECT hold shorts, so positions and sizes should
// stay within 16 bits.
HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                  HINSTANCE hInstance, void* lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
HWND GetParent(HWND hWnd);
HWND SetFocus(HWND hWnd);
HWND GetFocus(void);
HWND GetActiveWindow(void);
HWND SetCapture(HWND hWnd);
void ReleaseCapture(void);
HWND GetCapture(void);
WORD GetWindowWord(HWND hWnd, int nIndex);
LONG GetWindowLong(HWND hWnd, int nIndex);
void GetClientRect(HWND hWnd, LPRECT lpRect);
void GetWindowRect(HWND hWnd, LPRECT lpRect);
void SetWindowText(HWND hWnd, LPCSTR lpString);
int GetDlgCtrlID(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Returns 0 for WM_QUIT, so its result can serve directly as the condition of the message loop.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
// Does not wait for a message. With PM_NOREMOVE the message stays queued, and the next call finds
// the same one.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                 UINT wRemoveMsg);
// Makes WM_CHAR out of key presses, so it belongs between GetMessage and DispatchMessage.
BOOL TranslateMessage(const MSG* lpMsg);
LONG DispatchMessage(const MSG* lpMsg);
// Calls the window procedure and returns its result, where PostMessage only queues. A message
// whose lParam stands for a structure has to be sent, since its token holds only during the call.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The structure that a message's lParam stands for while the message is
// being sent (WM_GETMINMAXINFO): a 32-bit lParam cannot hold a pointer of
// this machine, so it carries a token for it. Null for anything else.
LPVOID MessagePointer(LPARAM lParam);
void PostQuitMessage(int nExitCode);

// The interval is in milliseconds and 16 bits wide, so the longest is 65535, a little over a
// minute.
UINT SetTimer(HWND hWnd, UINT nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT nIDEvent);

void InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
void UpdateWindow(HWND hWnd);
// Also marks the update region as painted: a WM_PAINT handler that skips it while not calling
// DefWindowProc gets the message again and again.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
void EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

// Moves a counter up or down rather than setting a state, so each hiding call needs one showing
// call to undo it.
int ShowCursor(BOOL bShow);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
int GetSystemMetrics(int nIndex);
COLORREF GetSysColor(int nIndex);
int MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
void MessageBeep(UINT uType);

void SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int DrawText(HDC hDC, LPCSTR lpString, int nCount, LPRECT lpRect, UINT uFormat);

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
void SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
void GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos);
void ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);

HMENU CreatePopupMenu(void);
BOOL AppendMenu(HMENU hMenu, UINT fuFlags, UINT idNewItem, LPCSTR lpNewItem);
// Returns the item's previous MF_GRAYED / MF_DISABLED state, -1 when it has
// no such item.
int EnableMenuItem(HMENU hMenu, UINT idEnableItem, UINT uEnable);
BOOL DestroyMenu(HMENU hMenu);
// Shows the menu at (x, y) on the screen and tracks it until an item is
// chosen (WM_COMMAND with its id to hWnd) or the menu is left.
BOOL TrackPopupMenu(HMENU hMenu, UINT fuFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* lprc);

// ---------------------------------------------------------------------------
// GDI functions.
HGDIOBJ GetStockObject(int fnObject);
HBRUSH CreateSolidBrush(COLORREF crColor);
HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor);
// Returns the object it replaces. Keep that and select it again before deleting your own, as an
// object still selected must not be deleted.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
BOOL DeleteObject(HGDIOBJ hObject);
BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
DWORD MoveTo(HDC hdc, int x, int y);
// The end point itself is not drawn, so a line from 0 to 10 covers 0 to 9.
BOOL LineTo(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor);
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL TextOut(HDC hdc, int x, int y, LPCSTR lpString, int nCount);
// Width and height come packed in one value: 0x00100050 is 80 wide (LOWORD) and 16 high (HIWORD).
DWORD GetTextExtent(HDC hdc, LPCSTR lpString, int nCount);
COLORREF SetTextColor(HDC hdc, COLORREF crColor);
COLORREF SetBkColor(HDC hdc, COLORREF crColor);
int SetBkMode(HDC hdc, int iBkMode);

HPALETTE CreatePalette(const LOGPALETTE* lplgpl);
HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground);
// Acts on the palette selected last, so SelectPalette has to come first.
UINT RealizePalette(HDC hdc);
UINT GetPaletteEntries(HPALETTE hpal, UINT iStartIndex, UINT nEntries, PALETTEENTRY* lppe);

int SetStretchBltMode(HDC hdc, int iStretchMode);
int GetStretchBltMode(HDC hdc);
int SetDIBitsToDevice(HDC hdc, int XDest, int YDest, DWORD dwWidth, DWORD dwHeight, int XSrc,
                      int YSrc, UINT uStartScan, UINT cScanLines, const void* lpvBits,
                      const BITMAPINFO* lpbmi, UINT fuColorUse);
// Source and destination sizes are separate, so this one scales, by the mode of SetStretchBltMode;
// SetDIBitsToDevice copies pixel for pixel.
int StretchDIBits(HDC hdc, int XDest, int YDest, int nDestWidth, int nDestHeight, int XSrc,
                  int YSrc, int nSrcWidth, int nSrcHeight, const void* lpBits,
                  const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop);

// ---------------------------------------------------------------------------
// The program's entry point, which the platform's loader calls.
int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                   int nCmdShow);
