/* ssmuldl.cpp - the setup window, the About and Thanks windows, and the
 * measuring of a picture. */
#include "ssmulti.h"

static short bFirsttime;
static HINSTANCE hInstance;
static struct settings settings;

void ssmuldl_init_instance(void) {
  static const struct settings empty = {};
  bFirsttime = 1;
  hInstance = 0;
  settings = empty;
}

void getbmpsize(HINSTANCE hInstance, Bitmapsize* bmpsize, LPCSTR psBmpname) {
  HRSRC hResInfo;
  HGLOBAL hResData;
  BITMAPINFOHEADER* lpbi;

  /* A name with no picture behind it, or a resource too small to hold a
   * header, measures nothing. */
  hResInfo = FindResource(hInstance, psBmpname, RT_BITMAP);
  if (!hResInfo || SizeofResource(hInstance, hResInfo) < sizeof(BITMAPINFOHEADER)) return;
  hResData = LoadResource(hInstance, hResInfo);
  lpbi = hResData ? (BITMAPINFOHEADER*)LockResource(hResData) : NULL;
  if (lpbi) {
    bmpsize->nWidth = (short)LOWORD(lpbi->biWidth);
    bmpsize->nHieght = (short)LOWORD(lpbi->biHeight);
    GlobalUnlock(hResData);
  }
  if (hResData) FreeResource(hResData);
}

/* ------------------------------------------------------------------------ */
/* The setup window                                                         */
/* ------------------------------------------------------------------------ */

static LRESULT dlcreate(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  if (bFirsttime) {
    bFirsttime = 0;
    hInstance = GetWindowWord(hWnd, GWW_HINSTANCE);
    GetIniSettings(hWnd, &settings);
  }
  return 0;
}

static LRESULT dldestroy(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)hWnd;
  (void)wParam;
  (void)lParam;
  PostQuitMessage(0);
  return 0;
}

static const struct {
  UINT wMessage;
  LRESULT (*pfnHandler)(HWND, WPARAM, LPARAM);
} DialogMessages[] = {
    {WM_CREATE, dlcreate},
    {WM_DESTROY, dldestroy},
};

LRESULT SSAVERDIALOGPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
  unsigned i;
  for (i = 0; i < sizeof(DialogMessages) / sizeof(DialogMessages[0]); i++)
    if (DialogMessages[i].wMessage == wMessage)
      return DialogMessages[i].pfnHandler(hWnd, wParam, lParam);
  return DefWindowProc(hWnd, wMessage, wParam, lParam);
}

/* ------------------------------------------------------------------------ */
/* About and Thanks                                                         */
/* ------------------------------------------------------------------------ */

LRESULT ABOUTPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
  if (wMessage == WM_COMMAND) {
    DestroyWindow(hWnd);
    return 0;
  }
  return DefWindowProc(hWnd, wMessage, wParam, lParam);
}

LRESULT THANKSPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
  if (wMessage == WM_COMMAND) {
    DestroyWindow(hWnd);
    return 0;
  }
  return DefWindowProc(hWnd, wMessage, wParam, lParam);
}
