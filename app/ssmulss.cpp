/* ssmulss.cpp - the saver window: its life, its three display options and
 * the painting of the cat pictures. */
#include <math.h>

#include "ssmulti.h"

/* ------------------------------------------------------------------------ */
/* Module data                                                              */
/* ------------------------------------------------------------------------ */

static short nTimer;
// Set until the first mouse move has been ignored; see ssmousemove.
static short bFirsttime;
// Set until the first tick has replaced the start-up timer by the real interval.
static short bFirsttimer;
// Set until the first WM_PAINT has passed without drawing. It differs only by a small p from
// bFirstPaint, which has another task.
static short bFirstpaint;
// Asks the next tick to begin a new run with a new picture; bStartdrift does the same for the
// floating option.
static short bStartExpanding;
static short bStartdrift;
static short ndistance;
// Tells whether hPalette holds a palette this window has to delete.
static short bpallexists;
static short nRatio;
// Set until expandtick has put its own timer interval in place.
static short bFirst;
// Set at the start of each drift or expansion, so that its first repaint clears the whole window
// and removes the previous picture.
static short bFirstPaint;

static short nXSize, nYSize;
static struct settings settings;
static HINSTANCE ghInstance;
// hRes and lpBitmapInfo are valid only between lockbitmap and releasebitmap, within a single tick.
static HGLOBAL hRes;
static LPBITMAPINFO lpBitmapInfo;
static HPALETTE hPalette;
static short nColorData;
static char lpsnextbmpname[20];
// Top left corner of the picture as painted; nStartXPos and nStartYPos keep the place where a
// drift or run began.
static short nXPos, nYPos;
static short nXWidth, nYWidth;
static short nStartXPos, nStartYPos;
static float dAngle;
static float fXPos, fYPos;
static short nChangePercent;
static short nspeed;
static float fRatio;
// Place in the list of selected pictures, 0 or 1.
static short nSmallNo;

static uint32_t lRandState; /* the generator's state */

// Gives every variable of the saver window its starting value. The one-shot flags must begin at 1,
// or the first tick, paint and mouse move would be handled as later ones.
void ssmulss_init_instance(void) {
  static const struct settings empty = {};
  nTimer = 0;
  bFirsttime = 1;
  bFirsttimer = 1;
  bFirstpaint = 1;
  bStartExpanding = 1;
  bStartdrift = 1;
  ndistance = 0;
  bpallexists = 0;
  nRatio = 9;
  bFirst = 1;
  bFirstPaint = 0;
  nXSize = nYSize = 0;
  settings = empty;
  ghInstance = 0;
  hRes = 0;
  lpBitmapInfo = NULL;
  hPalette = 0;
  nColorData = 0;
  lpsnextbmpname[0] = '\0';
  nXPos = nYPos = 0;
  nXWidth = nYWidth = 0;
  nStartXPos = nStartYPos = 0;
  dAngle = 0.0f;
  fXPos = fYPos = 0.0f;
  nChangePercent = 0;
  nspeed = 0;
  fRatio = 0.0f;
  nSmallNo = 0;
  lRandState = 0;
}

/* ------------------------------------------------------------------------ */
/* The random generator                                                     */
/* ------------------------------------------------------------------------ */

void randomize(void) { lRandState = (WORD)crt_time(NULL); }

// Gives 0 to n - 1 for a positive n and 0 for n = 0. A negative n gives n + 1 to 0, so a picture
// wider than the screen starts at or left of the edge.
short random(short n) {
  long r;
  // The state is 32 bits wide and simply wraps; the wrap is part of how the generator works.
  lRandState = lRandState * 22695477UL + 1UL;
  // Bits 16 to 30 are used, giving 0 to 32767, since the low bits of such a generator vary the
  // least.
  r = (long)((lRandState >> 16) & 32767);
  // Scales instead of taking a remainder: r = 16384 with n = 100 gives 50, and the largest r gives
  // 99. The product of two 15-bit values still fits into 32 bits.
  return (short)((int32_t)(r * n) / 32768);
}

/* The least whole number not below fVal, kept within -nmax..nmax. */
short trunc(double fVal, short nmax) {
  short i;
  // Counts upwards from -nmax, so despite the name it rounds up: 2.3 gives 3, -2.3 gives -2, and
  // anything beyond nmax gives nmax.
  i = (short)-nmax;
  while (i < nmax && i < fVal) i++;
  return i;
}

/* ------------------------------------------------------------------------ */
/* Picture resources                                                        */
/* ------------------------------------------------------------------------ */

/* Number of colour-table entries of a picture: biClrUsed when set, else
 * by the bit count; -1 for a bit count the pictures never have. */
static short colourcount(const BITMAPINFOHEADER* lpbi) {
  // Only the low word is returned, so 65552 would look like 16; lockpicture therefore also tests
  // the full field against 256.
  if (lpbi->biClrUsed != 0) return (short)LOWORD(lpbi->biClrUsed);
  switch (lpbi->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 24: return 0;
  }
  return -1;
}

/* Finds, loads and locks a picture and checks that its header describes
 * something the resource really holds: a known bit count, no compression,
 * a size from 1 to 32767 each way, a colour table of at most 256 entries
 * and every pixel row, placed as the painting places them with nColors
 * table entries (-1: the picture's own count), inside the resource. On
 * success the header comes back and *phRes holds the locked resource,
 * which the caller unlocks and frees; otherwise NULL and nothing is held. */
static BITMAPINFOHEADER* lockpicture(HINSTANCE hInst, LPCSTR lpsName, short nColors,
                                     HGLOBAL* phRes) {
  HRSRC hResInfo;
  HGLOBAL hData;
  BITMAPINFOHEADER* lpbi;
  DWORD dwSize, dwStride, dwBits;
  short nCount;

  *phRes = 0;
  hResInfo = FindResource(hInst, lpsName, RT_BITMAP);
  if (!hResInfo) return NULL;
  dwSize = SizeofResource(hInst, hResInfo);
  hData = LoadResource(hInst, hResInfo);
  lpbi = hData ? (BITMAPINFOHEADER*)LockResource(hData) : NULL;
  // Nothing is locked here, so only a loaded handle needs freeing.
  if (!lpbi) {
    if (hData) FreeResource(hData);
    return NULL;
  }
  // A resource shorter than the header is never read as one; it gets -1, which the next test
  // refuses.
  nCount = (dwSize >= sizeof(BITMAPINFOHEADER)) ? colourcount(lpbi) : -1;
  if (nColors < 0) nColors = nCount;
  // The count is tested first on purpose: for a resource that is too short the chain ends there,
  // before any header field is read.
  if (nCount < 0 || nCount > 256 || lpbi->biClrUsed > 256 || nColors < 0 || nColors > 256 ||
      lpbi->biSize < sizeof(BITMAPINFOHEADER) || lpbi->biSize > 0xFFFF ||
      lpbi->biCompression != BI_RGB || lpbi->biWidth < 1 || lpbi->biWidth > 32767 ||
      lpbi->biHeight < 1 || lpbi->biHeight > 32767 ||
      sizeof(BITMAPINFOHEADER) + 4UL * (DWORD)nCount > dwSize) {
    GlobalUnlock(hData);
    FreeResource(hData);
    return NULL;
  }
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 8 bits are 80 bits, which makes 3 units
  // of 32 bits, or 12 bytes.
  dwStride = (((DWORD)lpbi->biWidth * lpbi->biBitCount + 31) / 32) * 4;
  // The same sum the painting functions use, so the check covers the place they really read. A
  // 40-byte header with 256 colours puts the first row at byte 1064. Change one and the others
  // must follow.
  dwBits = (DWORD)LOWORD(lpbi->biSize) + 4UL * (DWORD)nColors;
  /* The bitmap functions read the table behind the header, and the rows
   * where the painting says they are. */
  if (lpbi->biSize + 4UL * (DWORD)nCount > dwSize || dwBits > dwSize ||
      dwStride * (DWORD)lpbi->biHeight > dwSize - dwBits) {
    // Every refusal after the lock undoes both lock and load, because the caller gets no handle to
    // do it with.
    GlobalUnlock(hData);
    FreeResource(hData);
    return NULL;
  }
  *phRes = hData;
  return lpbi;
}

// Ends what a successful lockpicture began; the header and all pointers into it are invalid
// afterwards.
static void freepicture(HGLOBAL hData) {
  GlobalUnlock(hData);
  FreeResource(hData);
}

// Builds a palette from the picture's colour table and reports the table's length. On failure it
// returns 0 and reports 0 colours. The caller owns the palette and must delete it. The parameter
// names hide the module variables, so the setup window can use this function too.
HPALETTE GetPalette(HINSTANCE ghInstance, LPCSTR lpsnextbmpname, short* pnColorData) {
  HGLOBAL hResData, hMem;
  BITMAPINFOHEADER* lpbi;
  LOGPALETTE* lpPal;
  RGBQUAD* lpColors;
  HPALETTE hPal;
  short nCount, i;

  lpbi = lockpicture(ghInstance, lpsnextbmpname, -1, &hResData);
  if (!lpbi) {
    *pnColorData = 0;
    return 0;
  }
  nCount = colourcount(lpbi);
  *pnColorData = nCount;

  // 8 bytes are the size of a LOGPALETTE with its one built-in entry, and each colour takes 4
  // more: 16 colours ask for 72 bytes.
  hMem = GlobalAlloc(GMEM_MOVEABLE, (UINT)(4 * nCount + 8));
  lpPal = hMem ? (LOGPALETTE*)GlobalLock(hMem) : NULL;
  // Without memory the locked picture is released as well, and the count goes back to 0 to match
  // the missing palette.
  if (!lpPal) {
    if (hMem) GlobalFree(hMem);
    freepicture(hResData);
    *pnColorData = 0;
    return 0;
  }
  // The version number CreatePalette expects in this field.
  lpPal->palVersion = 0x300;
  lpPal->palNumEntries = (WORD)nCount;
  // The table is read right behind the 40-byte header; lockpicture has already checked that nCount
  // entries fit there.
  lpColors = (RGBQUAD*)((BYTE*)lpbi + 40);
  for (i = 0; i < nCount; i++) {
    // Copied field by field because a bitmap stores blue first and a palette entry red first.
    lpPal->palPalEntry[i].peRed = lpColors[i].rgbRed;
    lpPal->palPalEntry[i].peGreen = lpColors[i].rgbGreen;
    lpPal->palPalEntry[i].peBlue = lpColors[i].rgbBlue;
    lpPal->palPalEntry[i].peFlags = 0;
  }
  hPal = CreatePalette(lpPal);

  // CreatePalette has taken over the colours, so the memory and the picture can go.
  GlobalUnlock(hMem);
  GlobalFree(hMem);
  freepicture(hResData);
  return hPal;
}

// Draws the picture at its own size and returns the palette that was selected before, which the
// caller may put back. When the picture is refused, nothing is drawn and 0 comes back.
HPALETTE paintbmp(HINSTANCE ghInstance, short nXPos, short nYPos, short nColorData,
                  LPCSTR lpsnextbmpname, HPALETTE hPalette, HDC hdc) {
  HGLOBAL hResData;
  BITMAPINFOHEADER* lpbi;
  HPALETTE hOldPalette;
  BYTE* lpBits;

  // Passes on the caller's colour count, so the check is made for the very row position worked out
  // below.
  lpbi = lockpicture(ghInstance, lpsnextbmpname, nColorData, &hResData);
  if (!lpbi) return 0;
  // The palette must be selected and realized before drawing, so that the picture's colours are
  // matched to what the display offers.
  hOldPalette = SelectPalette(hdc, hPalette, FALSE);
  RealizePalette(hdc);
  lpBits = (BYTE*)lpbi + LOWORD(lpbi->biSize) + 4 * nColorData;
  SetDIBitsToDevice(hdc, nXPos, nYPos, LOWORD(lpbi->biWidth), LOWORD(lpbi->biHeight), 0, 0, 0,
                    LOWORD(lpbi->biHeight), lpBits, (LPBITMAPINFO)lpbi, DIB_RGB_COLORS);
  freepicture(hResData);
  return hOldPalette;
}

// Like paintbmp, but scaled to nRatio percent. The setup preview and the expanding option both
// draw through it.
HPALETTE paintexpbmp(HINSTANCE ghInstance, short nXPos, short nYPos, short nRatio,
                     short nColorData, LPCSTR lpsnextbmpname, HPALETTE hPalette, HDC hdc) {
  HGLOBAL hResData;
  BITMAPINFOHEADER* lpbi;
  HPALETTE hOldPalette;
  BYTE* lpBits;
  int32_t lDestWidth, lDestHeight;

  // Rows and columns left out when shrinking are dropped rather than merged, which keeps palette
  // colours as they are.
  SetStretchBltMode(hdc, COLORONCOLOR);
  lpbi = lockpicture(ghInstance, lpsnextbmpname, nColorData, &hResData);
  if (!lpbi) return 0;
  hOldPalette = SelectPalette(hdc, hPalette, FALSE);
  RealizePalette(hdc);
  lpBits = (BYTE*)lpbi + LOWORD(lpbi->biSize) + 4 * nColorData;
  // Worked out in 32 bits because the product outgrows a short: 320 * 200 is 64000 before the
  // division brings it to 640.
  lDestWidth = (int32_t)lpbi->biWidth * (int32_t)nRatio / 100;
  lDestHeight = (int32_t)lpbi->biHeight * (int32_t)nRatio / 100;
  StretchDIBits(hdc, nXPos, nYPos, (short)LOWORD(lDestWidth), (short)LOWORD(lDestHeight), 0, 0,
                LOWORD(lpbi->biWidth), LOWORD(lpbi->biHeight), lpBits, (LPBITMAPINFO)lpbi,
                DIB_RGB_COLORS, SRCCOPY);
  freepicture(hResData);
  return hOldPalette;
}

/* ------------------------------------------------------------------------ */
/* Timer ticks                                                              */
/* ------------------------------------------------------------------------ */

/* Picks the next selected picture into lpsnextbmpname. A selection the
 * catalogue has no slot for leaves the name empty, which names no picture. */
static void choosenextbitmap(void) {
  short BitmapNo;
  short nIndex;
  Bitmap nextbitmap;

  // With exactly two pictures selected the place flips at every call; as it starts at 0, the
  // second one is shown first. Any other count stays at place 0.
  if (settings.nnumactivebmps == 2) {
    nSmallNo++;
    if (nSmallNo > 1) nSmallNo = 0;
  } else {
    nSmallNo = 0;
  }
  BitmapNo = nSmallNo;
  nIndex = settings.nactivemaps[BitmapNo];
  if (nIndex < 0 || nIndex >= MAXBITMAPS) {
    lpsnextbmpname[0] = '\0';
    return;
  }
  // The bounds test above must come before this read, because the entry number comes from the
  // settings.
  nextbitmap = settings.Bitmaps[nIndex];
  lstrcpy(lpsnextbmpname, nextbitmap.nname);
}

/* Locks the current picture's resource into hRes and lpBitmapInfo; FALSE
 * when the executable carries no such picture. */
static BOOL lockbitmap(void) {
  lpBitmapInfo = (LPBITMAPINFO)lockpicture(ghInstance, lpsnextbmpname, -1, &hRes);
  return lpBitmapInfo != NULL;
}

// Clears both variables, so callers copy the width and height they need before calling this.
static void releasebitmap(void) {
  GlobalUnlock(hRes);
  FreeResource(hRes);
  hRes = 0;
  lpBitmapInfo = NULL;
}

static void replacepalette(void) {
  // The old palette is deleted before its handle is overwritten, otherwise each new picture would
  // leave one behind.
  if (bpallexists) {
    DeleteObject(hPalette);
    bpallexists = 0;
  }
  // Also refreshes nColorData, which sspaint hands on, so picture name, palette and count have to
  // change in the same tick.
  hPalette = GetPalette(ghInstance, lpsnextbmpname, &nColorData);
  bpallexists = 1;
}

/* Tells the user there is no timer. The box runs its own message loop, in
 * which the saver may be closed; FALSE when the window is gone after it, and
 * the tick must then stop where it is. */
static BOOL notimerbox(HWND hWnd) {
  MessageBox(hWnd, "No Timers available", "Message", MB_OK);
  return IsWindow(hWnd);
}

static void stilltick(HWND hWnd) {
  short nWidth, nHeight;

  choosenextbitmap();
  // Ends before anything is invalidated, so a tick without a picture asks for no repaint.
  if (!lockbitmap()) return;
  nWidth = (short)LOWORD(lpBitmapInfo->bmiHeader.biWidth);
  nHeight = (short)LOWORD(lpBitmapInfo->bmiHeader.biHeight);
  // The screen size less the picture size is the room left: 640 less 320 gives a left edge from 0
  // to 319, so the picture stays on the screen.
  nXPos = random((short)(nXSize - nWidth));
  nYPos = random((short)(nYSize - nHeight));
  nXWidth = nWidth;
  nYWidth = nHeight;
  releasebitmap();
  replacepalette();
  // The whole window is erased, which removes the previous picture from wherever it was.
  InvalidateRect(hWnd, NULL, TRUE);
}

static void floattick(HWND hWnd) {
  RECT rRect;

  if (bStartdrift) {
    bStartdrift = 0;
    bFirstPaint = 1;
    choosenextbitmap();
    // From the first drift on the picture moves once a second; the interval sstimer set from
    // nspeed is replaced here.
    KillTimer(hWnd, 1);
    nTimer = (short)SetTimer(hWnd, 1, 1000, NULL);
    if (nTimer == 0 && !notimerbox(hWnd)) return;
    // A direction from 1 to 359 degrees, turned into radians for sin and cos.
    dAngle = (float)((random(359) + 1) * 0.01745111111111111);
    if (!lockbitmap()) {
      /* No such picture: the next tick starts a drift with the next one. */
      bStartdrift = 1;
      return;
    }
    nStartXPos = random((short)(nXSize - (short)LOWORD(lpBitmapInfo->bmiHeader.biWidth)));
    nStartYPos = random((short)(nYSize - (short)LOWORD(lpBitmapInfo->bmiHeader.biHeight)));
    nXWidth = (short)LOWORD(lpBitmapInfo->bmiHeader.biWidth);
    nYWidth = (short)LOWORD(lpBitmapInfo->bmiHeader.biHeight);
    releasebitmap();
    ndistance = 0;
    replacepalette();
  }

  // One pixel further per tick. The position is always worked out from the starting point, so
  // rounding errors do not add up. As y grows downwards, an angle near 0 moves the picture down.
  ndistance++;
  fXPos = (float)(ndistance * sin((double)dAngle));
  nXPos = (short)(trunc(fXPos, nXSize) + nStartXPos);
  fYPos = (float)(ndistance * cos((double)dAngle));
  nYPos = (short)(trunc(fYPos, nYSize) + nStartYPos);
  SetRect(&rRect, nXPos, nYPos, nXPos + nXWidth, nYPos + nYWidth);

  // A picture touching or crossing an edge ends the drift. That position is not invalidated, and
  // the next tick starts a new drift.
  if (nXPos < nXSize - nXWidth && nYPos < nYSize - nYWidth && nXPos > 0 && nYPos > 0) {
    if (bFirstPaint) {
      InvalidateRect(hWnd, NULL, TRUE);
      bFirstPaint = 0;
    } else {
      // Within a drift only the picture's new area is repainted, without erasing, so the picture
      // is not blanked between steps.
      InvalidateRect(hWnd, &rRect, FALSE);
    }
  } else {
    bStartdrift = 1;
  }
}

static void expandtick(HWND hWnd) {
  RECT rRect;
  short cx, cy;
  float fRight, fBottom;

  if (bFirst) {
    nChangePercent = 2;
    // A higher rate means a shorter interval: 50 gives 200 milliseconds and 1 gives 10000.
    nspeed = (short)((51 - settings.nspeedexp) * 200);
    KillTimer(hWnd, 1);
    nTimer = (short)SetTimer(hWnd, 1, (UINT)nspeed, NULL);
    if (nTimer == 0 && !notimerbox(hWnd)) return;
    // Cleared only after the timer step, so the interval is set once and kept for all later runs.
    bFirst = 0;
  }

  if (bStartExpanding) {
    bStartExpanding = 0;
    bFirstPaint = 1;
    choosenextbitmap();
    if (!lockbitmap()) {
      /* No such picture: the next tick starts a run with the next one. */
      bStartExpanding = 1;
      return;
    }
    nXWidth = (short)LOWORD(lpBitmapInfo->bmiHeader.biWidth);
    nYWidth = (short)LOWORD(lpBitmapInfo->bmiHeader.biHeight);
    nStartXPos = random((short)(nXSize - nXWidth));
    nStartYPos = random((short)(nYSize - nYWidth));
    releasebitmap();
    // The step below is added before anything is drawn, so a run first shows 11 percent, then 13,
    // and so on.
    nRatio = 9;
    replacepalette();
  }

  nRatio = (short)(nRatio + nChangePercent);
  fRatio = (float)nRatio;
  // The middle of the full-size picture stays fixed, so the picture grows evenly to all sides.
  cx = (short)(nStartXPos + nXWidth / 2);
  cy = (short)(nStartYPos + nYWidth / 2);
  // Dividing by 200 gives half the scaled width. A picture 100 wide starting at 50 has its middle
  // at 100; at 11 percent its left edge is 94.5, cut to 94, and its right edge 105.
  nXPos = (short)(cx - nXWidth * (fRatio / 200.0f));
  nYPos = (short)(cy - nYWidth * (fRatio / 200.0f));
  fRight = nXWidth * (fRatio / 100.0f) + nXPos;
  fBottom = nYWidth * (fRatio / 100.0f) + nYPos;
  SetRect(&rRect, nXPos, nYPos, (short)fRight, (short)fBottom);

  // The run ends once any side would leave the screen or the picture would pass twice its size.
  // That step is not invalidated, and the next tick starts over with another picture.
  if (nXSize < fRight || nYSize < fBottom || nXPos < 0 || nYPos < 0 || nRatio > 200) {
    nRatio = 201;
    bStartExpanding = 1;
  } else if (bFirstPaint) {
    InvalidateRect(hWnd, NULL, TRUE);
    bFirstPaint = 0;
  } else {
    InvalidateRect(hWnd, &rRect, FALSE);
  }
}

/* ------------------------------------------------------------------------ */
/* The window procedure                                                     */
/* ------------------------------------------------------------------------ */

static LRESULT sscreate(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // Seeds the generator before the first tick draws a random position.
  randomize();
  // ShowCursor counts its calls, so this one needs the matching TRUE in ssdestroy.
  ShowCursor(FALSE);
  ghInstance = GetWindowWord(hWnd, GWW_HINSTANCE);
  GetIniSettings(hWnd, &settings);
  // Positions are worked out against the whole screen, not the window's client area, so the two
  // are expected to agree.
  nXSize = (short)GetSystemMetrics(SM_CXSCREEN);
  nYSize = (short)GetSystemMetrics(SM_CYSCREEN);
  nXPos = 100;
  nYPos = 100;
  // The shortest interval brings the first tick almost at once; sstimer then sets the real one.
  nTimer = (short)SetTimer(hWnd, 1, 1, NULL);
  if (nTimer == 0) notimerbox(hWnd);
  return 0;
}

static LRESULT ssdestroy(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  if (nTimer) KillTimer(hWnd, 1);
  ShowCursor(TRUE);
  /* The last picture's palette goes with the window. */
  if (bpallexists) {
    DeleteObject(hPalette);
    bpallexists = 0;
  }
  PostQuitMessage(0);
  return 0;
}

static LRESULT sspaint(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  PAINTSTRUCT ps;
  (void)wParam;
  (void)lParam;
  BeginPaint(hWnd, &ps);
  // The first paint comes before a tick has chosen a picture, so it only marks the window as
  // painted.
  if (bFirstpaint) {
    bFirstpaint = 0;
  } else {
    // Still and floating pictures differ only in how their position came about, so they share one
    // painting; the expanding one also needs nRatio.
    switch (settings.nssopt) {
      case 1:
      case 2:
        paintbmp(ghInstance, nXPos, nYPos, nColorData, lpsnextbmpname, hPalette, ps.hdc);
        break;
      case 3:
        paintexpbmp(ghInstance, nXPos, nYPos, nRatio, nColorData, lpsnextbmpname, hPalette,
                    ps.hdc);
        break;
    }
  }
  EndPaint(hWnd, &ps);
  return 0;
}

static LRESULT ssend(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // Leads to ssdestroy, where the timer, cursor and palette are dealt with, so every way out ends
  // there.
  DestroyWindow(hWnd);
  return 0;
}

static LRESULT sstimer(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // The first tick sets the lasting interval, nspeed seconds, and then goes on to show a picture
  // without waiting for it. The floating and expanding options put their own interval in its
  // place.
  if (bFirsttimer) {
    bFirsttimer = 0;
    KillTimer(hWnd, 1);
    nTimer = (short)SetTimer(hWnd, 1, (UINT)(settings.nspeed * 1000), NULL);
    if (nTimer == 0 && !notimerbox(hWnd)) return 0;
  }
  // An option outside 1 to 3 does nothing on a tick, and the window stays empty.
  switch (settings.nssopt) {
    case 1: stilltick(hWnd); break;
    case 2: floattick(hWnd); break;
    case 3: expandtick(hWnd); break;
  }
  return 0;
}

static LRESULT ssmousemove(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // Windows can send a mouse move merely because a window has appeared under the pointer, so the
  // first one is let pass. The second closes the saver, however small the movement.
  if (bFirsttime == 1)
    bFirsttime = 0;
  else
    DestroyWindow(hWnd);
  return 0;
}

// The keys and mouse buttons all share ssend; another way to end the saver needs only a row here.
static const struct {
  UINT wMessage;
  LRESULT (*pfnHandler)(HWND, WPARAM, LPARAM);
} SaverMessages[] = {
    {WM_CREATE, sscreate},       {WM_DESTROY, ssdestroy},      {WM_PAINT, sspaint},
    {WM_QUIT, ssend},            {WM_KEYDOWN, ssend},          {WM_SYSKEYDOWN, ssend},
    {WM_TIMER, sstimer},         {WM_MOUSEMOVE, ssmousemove},  {WM_LBUTTONDOWN, ssend},
    {WM_RBUTTONDOWN, ssend},
};

// Takes the first row that matches; everything else gets Windows' default handling.
LRESULT SSAVERPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
  unsigned i;
  for (i = 0; i < sizeof(SaverMessages) / sizeof(SaverMessages[0]); i++)
    if (SaverMessages[i].wMessage == wMessage)
      return SaverMessages[i].pfnHandler(hWnd, wParam, lParam);
  return DefWindowProc(hWnd, wMessage, wParam, lParam);
}
