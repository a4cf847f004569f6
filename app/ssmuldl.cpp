/* ssmuldl.cpp - the setup window, the About and Thanks windows, and the
 * measuring of a picture. */
#include "ssmulti.h"

/* Control ids of the setup window. */
#define IDOK_BUT 1001
#define IDCANCEL_BUT 1002
#define IDABOUT_BUT 1003
#define IDTHANKS_BUT 1004
#define IDBACK_BUT 1005
#define IDMORE_BUT 1006
#define IDOPT1_BUT 1007
#define IDOPT2_BUT 1008
#define IDOPT3_BUT 1009
#define IDCAT_CHECK 1010
#define IDSPEEDEXP_SCROLL 1011
#define IDSPEED_SCROLL 1012

/* The id every child of the About and Thanks windows carries. */
#define IDINFO_CHILD 1001

/* ------------------------------------------------------------------------ */
/* Module data                                                              */
/* ------------------------------------------------------------------------ */

static short bFirsttime;
// Taken from the window in dlcreate and 0 before that; creating controls and looking up pictures
// both depend on it.
static HINSTANCE hInstance;
// Working copy of the saved settings. The scroll bars and option buttons change it in place, and
// it is written back only when Ok is pressed, so Cancel simply lets the changes go.
static struct settings settings;

static HWND hOkbut, hCancelbut, hAbout, hThanks, hMorebut, hBackbut;
static HWND hPetShow, hSSoptions, hSSoption1, hSSoption2, hSSoption3, hSpeedGp, hSpeedGpExp;
static HWND hOpt1but, hOpt2but, hOpt3but;
static HWND hSpeedScroll, hSpeedScrollExp;
static HWND hAboutChild, hThanksChild;

/* The preview: the picture on display, how it is shown, and one selection
 * flag and one check box per catalogue entry. The pictures shown are the
 * two carried and those the module holds besides, in catalogue order;
 * nPage is the place of the one on display among them. */
static short nBmpindex;
// Indexed by catalogue entry, not by page. The flag of the picture on display may lag behind its
// check box until readbutton copies the mark over.
static short bCatselect[NUMCATALOGUE];
// Only the entry at nBmpindex names a living window; pagepicture destroys the old box before
// another is made, and handles of earlier boxes stay behind in the array.
static HWND hbut[NUMCATALOGUE];
static short nPictures;
// Maps a page to its catalogue entry, in rising order; only the first nPictures places count. With
// entries 0, 1 and 5 present, page 2 shows entry 5.
static short nPicture[NUMCATALOGUE];
// Runs from 0 to nPictures - 1, and nBmpindex must equal nPicture[nPage] whenever a picture is on
// display.
static short nPage;
// Size of the picture as stored, before scaling; 0 by 0 when it could not be measured.
static short nXWidth, nYWidth;
// Display scale in whole percent, never above 100 because the preview only shrinks.
static short nRatio;
static short nXPos, nYPos;
// Scaled size of the picture on display, kept so that pagepicture knows how much to wipe before
// the next one is laid out.
static short nOldXWidth, nOldYWidth;
static char psnextbmpname[20];
// Colour-table length that GetPalette reports during each paint; paintexpbmp needs it to find the
// pixel rows.
static short nColorData;

// Puts every module variable of this file back to its starting value, so handles and choices of an
// earlier run in the same process cannot leak into a new one. A variable added above needs its
// line here too.
void ssmuldl_init_instance(void) {
  static const struct settings empty = {};
  short i;
  // Must be 1 before the window is created, or dlcreate returns at once and the window stays
  // without controls.
  bFirsttime = 1;
  hInstance = 0;
  settings = empty;
  hOkbut = hCancelbut = hAbout = hThanks = hMorebut = hBackbut = 0;
  hPetShow = hSSoptions = hSSoption1 = hSSoption2 = hSSoption3 = hSpeedGp = hSpeedGpExp = 0;
  hOpt1but = hOpt2but = hOpt3but = 0;
  hSpeedScroll = hSpeedScrollExp = 0;
  hAboutChild = hThanksChild = 0;
  nBmpindex = 0;
  for (i = 0; i < NUMCATALOGUE; i++) {
    bCatselect[i] = 0;
    hbut[i] = 0;
    nPicture[i] = 0;
  }
  nPictures = 0;
  nPage = 0;
  nXWidth = nYWidth = 0;
  nRatio = 0;
  nXPos = nYPos = 0;
  nOldXWidth = nOldYWidth = 0;
  psnextbmpname[0] = '\0';
  nColorData = 0;
}

// Leaves *bmpsize untouched when the picture cannot be read, so the caller has to preset it;
// previewlayout presets zeros. The hInstance parameter hides the module variable of the same name.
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
    // Only the low 16 bits of each dimension are kept, which is exact for sizes up to 32767.
    bmpsize->nWidth = (short)LOWORD(lpbi->biWidth);
    bmpsize->nHieght = (short)LOWORD(lpbi->biHeight);
    GlobalUnlock(hResData);
  }
  // Also reached when the resource was loaded but could not be locked, so the loaded handle is
  // given back either way.
  if (hResData) FreeResource(hResData);
}

/* ------------------------------------------------------------------------ */
/* The picture preview                                                      */
/* ------------------------------------------------------------------------ */

/* Creates and shows the check box of one picture, centred on nXPos with its
 * top edge at nYPos, carrying the pet's name. */
static HWND Showbutton(HWND hWnd, short nXPos, short nYPos, const Bitmap* bitmap,
                       short nbutmessage) {
  char Bitmapname[20];
  HINSTANCE hInst;
  HWND hCheck;
  short nLeft;

  // The name is copied first because its length decides the left edge: six letters give 6 * 7 + 15
  // = 57, half of that is 28, so with nXPos 325 the box starts at 297.
  lstrcpy(Bitmapname, bitmap->pscutename);
  hInst = GetWindowWord(hWnd, GWW_HINSTANCE);
  /* 7 pixels a letter, 15 for the square and its gap. */
  nLeft = (short)(nXPos - (lstrlen(Bitmapname) * 7 + 15) / 2);
  // The window is 150 wide whatever the name; only the estimated text width is centred.
  // BS_AUTOCHECKBOX makes Windows flip the tick itself before it sends WM_COMMAND, so checkbutton
  // already sees the new state.
  hCheck = CreateWindow("Button", Bitmapname, WS_CHILD | BS_AUTOCHECKBOX, nLeft, nYPos, 150, 20,
                        hWnd, (HMENU)nbutmessage, hInst, NULL);
  ShowWindow(hCheck, SW_SHOWNORMAL);
  return hCheck;
}

/* Fills the given rectangle of the client area with the window colour. */
static void EraseOlddlBmp(HWND hWnd, short noldXPos, short noldYPos, short noldXWidth,
                          short noldYWidth) {
  HDC hDC;
  HPEN hPen, hOldPen;
  HBRUSH hBrush, hOldBrush;

  hDC = GetDC(hWnd);
  // Pen and brush share one colour, so the rectangle's outline does not show as a frame.
  hPen = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_WINDOW));
  hBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  hOldPen = (HPEN)SelectObject(hDC, hPen);
  hOldBrush = (HBRUSH)SelectObject(hDC, hBrush);
  // GDI leaves out the right and bottom edge of the rectangle, so exactly noldXWidth by noldYWidth
  // pixels are filled.
  Rectangle(hDC, noldXPos, noldYPos, noldXPos + noldXWidth, noldYPos + noldYWidth);
  // Each object is swapped out of the device context before it is deleted, since GDI must not be
  // asked to delete one that is still selected.
  SelectObject(hDC, hOldPen);
  DeleteObject(hPen);
  SelectObject(hDC, hOldBrush);
  DeleteObject(hBrush);
  ReleaseDC(hWnd, hDC);
}

/* Measures picture nBmpindex, scales it to fit 310 x 260 around (325, 165)
 * and creates its check box 10 pixels under it. The shown size comes back
 * in *pfXWidth and *pfYWidth. */
static void previewlayout(HWND hWnd, float* pfXWidth, float* pfYWidth) {
  Bitmap nextbitmap;
  Bitmapsize bmpsize;
  float fRatio, fRatio2, fXWidth, fYWidth, ftemp1;

  nextbitmap = settings.Bitmaps[nBmpindex];
  // Zeros stand for "not measured", because getbmpsize writes nothing when it fails.
  bmpsize.nHieght = 0;
  bmpsize.nWidth = 0;
  getbmpsize(hInstance, &bmpsize, nextbitmap.nname);
  nXWidth = bmpsize.nWidth;
  nYWidth = bmpsize.nHieght;

  // Pictures that already fit keep 100 percent and are never enlarged. The tests for sizes above 0
  // keep the divisions below from dividing by zero.
  if ((nXWidth > 310 || nYWidth > 260) && nXWidth > 0 && nYWidth > 0) {
    // The smaller of the two percentages wins, so both sides fit. For 640 x 480 the height allows
    // 54.2 and the width 48.4, which is cut to 48 and gives a shown size of 307.2 x 230.4.
    fRatio2 = (float)(260.0 * 100.0 / nYWidth);
    fRatio = (float)(310.0 * 100.0 / nXWidth);
    if (fRatio2 < fRatio)
      nRatio = (short)fRatio2;
    else
      nRatio = (short)fRatio;
  } else {
    nRatio = 100;
  }

  fXWidth = (float)(nXWidth * (nRatio / 100.0));
  fYWidth = (float)(nYWidth * (nRatio / 100.0));
  // Fractions are dropped for the stored size: 307.2 x 230.4 is remembered as 307 x 230.
  nOldXWidth = (short)fXWidth;
  nOldYWidth = (short)fYWidth;
  // Half the shown size is taken off the centre. In the 640 x 480 example the top is 165 - 115.2,
  // cut to 49, and the left edge is 325 - 153.6, cut to 171.
  nYPos = (short)(165.0 - fYWidth / 2.0);
  ftemp1 = (float)(325.0 - nXWidth * (nRatio / 200.0));
  nXPos = (short)ftemp1;

  // Every picture's box carries the same id, which works because just one exists at a time; the
  // caller must have destroyed the previous one. The new box starts without a tick, so markbutton
  // has to follow.
  hbut[nBmpindex] = Showbutton(hWnd, (short)(nXPos + fXWidth / 2.0),
                               (short)(nYPos + fYWidth + 10.0), &nextbitmap, IDCAT_CHECK);
  *pfXWidth = fXWidth;
  *pfYWidth = fYWidth;
}

/* Gives the box of the picture on display the mark of its flag. */
static void markbutton(void) {
  // Setting the mark by message sends no WM_COMMAND back, so this does not set off checkbutton.
  SendMessage(hbut[nBmpindex], BM_SETCHECK, (WPARAM)(bCatselect[nBmpindex] == 1 ? 1 : 0), 0L);
}

/* Finds the pictures of the preview: the two carried, then every other
 * catalogue entry whose picture the module holds. */
static void findpictures(void) {
  short i;
  nPictures = 0;
  for (i = 0; i < NUMCATALOGUE; i++) {
    // The carried entries are listed without a lookup, so place 0 is entry 0; dlcreate relies on
    // that when it sets nPage and nBmpindex both to 0.
    if (i < NUMCARRIED || FindResource(hInstance, settings.Bitmaps[i].nname, RT_BITMAP))
      nPicture[nPictures++] = i;
  }
}

/* A tick of the box on display beyond the two pictures the settings file
 * can hold is taken back, with a beep. */
static void checkbutton(void) {
  short i, nTicked;
  // The box is asked, not the flag, because the flag of the picture on display is not yet up to
  // date. Taking a tick away needs no check.
  if (SendMessage(hbut[nBmpindex], BM_GETCHECK, 0, 0L) != 1) return;
  // Counts the ticks of the other pictures, whose flags pagepicture has brought up to date. With
  // entries 0 and 4 ticked, a tick on entry 7 finds two and is withdrawn; with entry 0 alone it
  // stays.
  nTicked = 0;
  for (i = 0; i < NUMCATALOGUE; i++)
    if (i != nBmpindex && bCatselect[i] == 1) nTicked++;
  if (nTicked >= 2) {
    SendMessage(hbut[nBmpindex], BM_SETCHECK, 0, 0L);
    MessageBeep(0);
  }
}

/* Keeps the mark of the box on display in that picture's flag. */
static void readbutton(void) {
  // BM_GETCHECK answers 0 or 1 for this two-state box, the same values the flags use. It has to
  // run while the box still exists.
  bCatselect[nBmpindex] = (short)SendMessage(hbut[nBmpindex], BM_GETCHECK, 0, 0L);
}

/* "More" (nStep 1) and "Back" (nStep -1): the other picture replaces the
 * one on display. */
static void pagepicture(HWND hWnd, short nStep) {
  RECT rRect;
  float fXWidth, fYWidth;

  // The mark is saved before the box is destroyed, since it would be lost with the window.
  readbutton();
  DestroyWindow(hbut[nBmpindex]);
  // Paging wraps at both ends: with three pictures, "More" on place 2 goes to 0 and "Back" on
  // place 0 goes to 2.
  if (nStep > 0)
    nPage = (short)(nPage == nPictures - 1 ? 0 : nPage + 1);
  else
    nPage = (short)(nPage == 0 ? nPictures - 1 : nPage - 1);
  nBmpindex = nPicture[nPage];
  // Has to come before previewlayout, which overwrites the position and size of the old picture
  // that are needed here.
  EraseOlddlBmp(hWnd, nXPos, nYPos, nOldXWidth, nOldYWidth);
  previewlayout(hWnd, &fXWidth, &fYWidth);
  markbutton();
  SetRect(&rRect, nXPos, nYPos, (short)(nXPos + fXWidth), (short)(nYPos + fYWidth));
  // No background erase is asked for, because the old picture has already been wiped; the WM_PAINT
  // that follows draws the new one through dlpaint.
  InvalidateRect(hWnd, &rRect, FALSE);
}

/* ------------------------------------------------------------------------ */
/* The setup window                                                         */
/* ------------------------------------------------------------------------ */

static HWND makecontrol(HWND hWnd, LPCSTR lpClass, LPCSTR lpText, DWORD dwStyle, short x, short y,
                        short nWidth, short nHeight, short nId) {
  // For a child window CreateWindow takes the menu argument as the control's id, and that id comes
  // back as wParam in dlcommand. hInstance must be set before the first call.
  return CreateWindow(lpClass, lpText, WS_CHILD | dwStyle, x, y, nWidth, nHeight, hWnd,
                      (HMENU)nId, hInstance, NULL);
}

static HWND makebutton(HWND hWnd, LPCSTR lpText, DWORD dwStyle, short x, short y, short nWidth,
                       short nHeight, short nId) {
  // Push buttons, radio buttons and group boxes all belong to the "Button" class and differ only
  // in dwStyle. Group boxes get id 0, for which dlcommand has no case.
  HWND hCtl;
  hCtl = makecontrol(hWnd, "Button", lpText, dwStyle, x, y, nWidth, nHeight, nId);
  ShowWindow(hCtl, SW_SHOWNORMAL);
  return hCtl;
}

static HWND makescroll(HWND hWnd, short x, short y, short nId, short nValue) {
  HWND hCtl;
  hCtl = makecontrol(hWnd, "SCROLLBAR", "", WS_VISIBLE | SBS_HORZ, x, y, 120, 20, nId);
  // The range goes first because Windows keeps a scroll position within the current range. A saved
  // value outside 1 to 50 therefore shows at the nearer end, while the setting itself stays as it
  // was read.
  SetScrollRange(hCtl, SB_CTL, 1, 50, FALSE);
  SetScrollPos(hCtl, SB_CTL, nValue, FALSE);
  ShowScrollBar(hCtl, SB_CTL, SW_SHOW);
  return hCtl;
}

/* Marks the option button of nOption and clears the other two. */
static void markoption(short nOption) {
  // BS_RADIOBUTTON buttons do not change their own marks, so all three are set here; any value
  // outside 1 to 3 would clear them all.
  SendMessage(hOpt1but, BM_SETCHECK, (WPARAM)(nOption == 1), 0L);
  SendMessage(hOpt2but, BM_SETCHECK, (WPARAM)(nOption == 2), 0L);
  SendMessage(hOpt3but, BM_SETCHECK, (WPARAM)(nOption == 3), 0L);
}

/* Whether catalogue entry nIndex is one of the pictures of the preview. */
static BOOL shownpicture(short nIndex) {
  short i;
  // Only the filled part of nPicture is searched, so findpictures must have run before.
  for (i = 0; i < nPictures; i++)
    if (nPicture[i] == nIndex) return TRUE;
  return FALSE;
}

static LRESULT dlcreate(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  float fXWidth, fYWidth;
  short i, nIndex;
  (void)wParam;
  (void)lParam;

  // The controls are built once; a further WM_CREATE returns without touching the handles or
  // settings already in use.
  if (!bFirsttime) return 0;
  bFirsttime = 0;
  // Comes first because the controls, the picture search and the measuring all use hInstance.
  hInstance = GetWindowWord(hWnd, GWW_HINSTANCE);
  // Must precede the scroll bars, which take their positions from the settings, and the preview,
  // which takes its picture names from them.
  GetIniSettings(hWnd, &settings);

  hThanks = makebutton(hWnd, "Thanks", BS_PUSHBUTTON, 80, 320, 70, 25, IDTHANKS_BUT);
  hAbout = makebutton(hWnd, "About", BS_PUSHBUTTON, 5, 320, 70, 25, IDABOUT_BUT);
  hOkbut = makebutton(hWnd, "Ok", BS_PUSHBUTTON, 5, 350, 70, 25, IDOK_BUT);
  hCancelbut = makebutton(hWnd, "Cancel", BS_PUSHBUTTON, 80, 350, 70, 25, IDCANCEL_BUT);
  hMorebut = makebutton(hWnd, "More", BS_PUSHBUTTON, 350, 330, 100, 40, IDMORE_BUT);
  hBackbut = makebutton(hWnd, "Back", BS_PUSHBUTTON, 200, 330, 100, 40, IDBACK_BUT);
  hPetShow = makebutton(hWnd, "Cat Show", BS_GROUPBOX, 160, 10, 330, 365, 0);
  hSSoptions = makebutton(hWnd, "Options", BS_GROUPBOX, 5, 10, 150, 295, 0);
  hSSoption1 = makebutton(hWnd, "Still", BS_GROUPBOX, 10, 30, 140, 100, 0);
  hSSoption2 = makebutton(hWnd, "Floating", BS_GROUPBOX, 10, 240, 140, 55, 0);
  hSSoption3 = makebutton(hWnd, "Expanding", BS_GROUPBOX, 10, 135, 140, 100, 0);
  hOpt1but = makebutton(hWnd, "Select", BS_RADIOBUTTON, 20, 55, 100, 20, IDOPT1_BUT);
  hOpt2but = makebutton(hWnd, "Select", BS_RADIOBUTTON, 20, 260, 100, 20, IDOPT2_BUT);
  hOpt3but = makebutton(hWnd, "Select", BS_RADIOBUTTON, 20, 160, 100, 20, IDOPT3_BUT);
  hSpeedGp = makebutton(hWnd, "Speed 2-50 Secs", BS_GROUPBOX, 15, 75, 130, 50, 0);
  hSpeedScroll = makescroll(hWnd, 20, 95, IDSPEED_SCROLL, settings.nspeed);
  hSpeedGpExp = makebutton(hWnd, "Expand Rate", BS_GROUPBOX, 15, 180, 130, 50, 0);
  hSpeedScrollExp = makescroll(hWnd, 20, 200, IDSPEEDEXP_SCROLL, settings.nspeedexp);

  // Needs both hInstance and the catalogue in settings, and must run before shownpicture is asked
  // below.
  findpictures();
  nPage = 0;
  nBmpindex = 0;
  previewlayout(hWnd, &fXWidth, &fYWidth);

  // An option outside 1 to 3 leaves all three radio buttons empty until the user picks one.
  if (settings.nssopt >= 1 && settings.nssopt <= 3) markoption(settings.nssopt);

  for (i = 0; i < NUMCATALOGUE; i++) bCatselect[i] = 0;
  // Turns the saved list of entry numbers into one flag per entry; the loop stops at MAXBITMAPS
  // even if the saved count is larger.
  for (i = 0; i < settings.nnumactivebmps && i < MAXBITMAPS; i++) {
    nIndex = settings.nactivemaps[i];
    // A saved picture that has no page is dropped. Its flag would otherwise count against the
    // limit of two in checkbutton, and the user would have no box to clear it with.
    if (nIndex >= 0 && nIndex < NUMCATALOGUE && shownpicture(nIndex)) bCatselect[nIndex] = 1;
  }
  // Works only now that previewlayout has made the box and the flags are filled in.
  markbutton();
  return 0;
}

static LRESULT dlpaint(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  PAINTSTRUCT ps;
  Bitmap nextbitmap;
  HPALETTE hPalette, hOldPalette;
  (void)wParam;
  (void)lParam;

  BeginPaint(hWnd, &ps);
  nextbitmap = settings.Bitmaps[nBmpindex];
  lstrcpy(psnextbmpname, nextbitmap.nname);
  // Fills nColorData as well, so it has to run before paintexpbmp. The palette is built anew for
  // every paint and belongs to this handler.
  hPalette = GetPalette(hInstance, psnextbmpname, &nColorData);
  hOldPalette = paintexpbmp(hInstance, nXPos, nYPos, nRatio, nColorData, psnextbmpname, hPalette,
                            ps.hdc);
  // The former palette goes back into the device context first, so that the one deleted next is no
  // longer selected.
  SelectPalette(ps.hdc, hOldPalette, FALSE);
  DeleteObject(hPalette);
  // BeginPaint and EndPaint must stay paired; together they mark the area as painted, without
  // which WM_PAINT would keep coming.
  EndPaint(hWnd, &ps);
  return 0;
}

static LRESULT dlhscroll(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  HWND hScroll;
  short nsettings;
  (void)hWnd;

  // The high word of lParam holds the handle of the scroll bar, the low word the thumb position.
  // Both bars share this handler, and a message from anything else is ignored.
  hScroll = (HWND)HIWORD(lParam);
  if (hScroll == hSpeedScroll)
    nsettings = settings.nspeed;
  else if (hScroll == hSpeedScrollExp)
    nsettings = settings.nspeedexp;
  else
    return 0;

  // Arrows move by 1 and clicks beside the thumb by 10, held within 1 to 50: 45 plus 10 becomes
  // 50, and 5 minus 10 becomes 1. Codes without a case, such as those sent while the thumb is
  // dragged, leave the value alone.
  switch (wParam) {
    case SB_LINEUP:
      nsettings--;
      if (nsettings < 1) nsettings = 1;
      break;
    case SB_LINEDOWN:
      nsettings++;
      if (nsettings > 50) nsettings = 50;
      break;
    case SB_PAGEUP:
      nsettings = (short)(nsettings - 10);
      if (nsettings < 1) nsettings = 1;
      break;
    case SB_PAGEDOWN:
      nsettings = (short)(nsettings + 10);
      if (nsettings > 50) nsettings = 50;
      break;
    case SB_THUMBPOSITION:
      // Needs no limit of its own, since the thumb cannot leave the range makescroll has set.
      nsettings = (short)LOWORD(lParam);
      break;
  }

  // A scroll bar control does not move its own thumb for good, so the new value is stored and then
  // shown with SetScrollPos.
  if (hScroll == hSpeedScroll) {
    settings.nspeed = nsettings;
    SetScrollPos(hSpeedScroll, SB_CTL, settings.nspeed, TRUE);
  } else {
    settings.nspeedexp = nsettings;
    SetScrollPos(hSpeedScrollExp, SB_CTL, settings.nspeedexp, TRUE);
  }
  return 0;
}

/* Opens one more About or Thanks window, centred on the screen. */
static HWND openinfo(LPCSTR lpClass, LPCSTR lpTitle, short nHeight) {
  short nXSize, nYSize;
  HWND hInfo;

  nXSize = (short)GetSystemMetrics(SM_CXSCREEN);
  nYSize = (short)GetSystemMetrics(SM_CYSCREEN);
  // Both windows are 300 wide, and the offset of 130 from the middle is the same for either
  // height: on a 640 x 480 screen they open at (170, 110). With no owner given, the window is
  // independent of the setup window.
  hInfo = CreateWindow(lpClass, lpTitle, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                       WS_THICKFRAME, nXSize / 2 - 150, nYSize / 2 - 130, 300, nHeight, 0, 0,
                       hInstance, NULL);
  ShowWindow(hInfo, SW_SHOWNORMAL);
  return hInfo;
}

static LRESULT dlcommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (wParam) {
    case IDOK_BUT:
      // The tick on display exists only in its box so far, so it is read before the flags are
      // written out.
      readbutton();
      WriteIniSelection(hWnd, &settings, bCatselect, NUMCATALOGUE);
      DestroyWindow(hWnd);
      break;
    case IDCANCEL_BUT:
      // Nothing is written, so the saved settings stay as they were; WM_DESTROY then leads to
      // dldestroy.
      DestroyWindow(hWnd);
      break;
    case IDABOUT_BUT:
      hAboutChild = openinfo("AboutClass", "About", 230);
      break;
    case IDTHANKS_BUT:
      hThanksChild = openinfo("ThanksClass", "Thanks", 260);
      break;
    case IDBACK_BUT:
      pagepicture(hWnd, -1);
      break;
    case IDMORE_BUT:
      pagepicture(hWnd, 1);
      break;
    case IDCAT_CHECK:
      // With no more than the carried pictures there are at most two boxes to tick, so the limit
      // cannot be passed.
      if (nPictures > NUMCARRIED) checkbutton();
      break;
    case IDOPT1_BUT:
      // Mark and setting change together, so what the buttons show is what Ok will save.
      markoption(1);
      settings.nssopt = 1;
      break;
    case IDOPT2_BUT:
      markoption(2);
      settings.nssopt = 2;
      break;
    case IDOPT3_BUT:
      markoption(3);
      settings.nssopt = 3;
      break;
  }
  return 0;
}

static LRESULT dldestroy(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)hWnd;
  (void)wParam;
  (void)lParam;
  // Closing the setup window ends the program's message loop.
  PostQuitMessage(0);
  return 0;
}

// Pairs each message with its handler; to handle another message, add a row here and the procedure
// below stays as it is.
static const struct {
  UINT wMessage;
  LRESULT (*pfnHandler)(HWND, WPARAM, LPARAM);
} DialogMessages[] = {
    {WM_CREATE, dlcreate},   {WM_PAINT, dlpaint},     {WM_HSCROLL, dlhscroll},
    {WM_COMMAND, dlcommand}, {WM_DESTROY, dldestroy},
};

// The first matching row decides the result, and messages without a row go to Windows' default
// handling.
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

/* One line of text or the button of an About or Thanks window, shown at once. */
static void infochild(HWND hWnd, LPCSTR lpClass, LPCSTR lpText, DWORD dwStyle, short x, short y,
                      short nWidth, short nHeight) {
  HWND hChild;
  // All children can share one id because infocommand never looks at it. The instance comes from
  // the parent window rather than from the module variable.
  hChild = CreateWindow(lpClass, lpText, WS_CHILD | dwStyle, x, y, nWidth, nHeight, hWnd,
                        (HMENU)IDINFO_CHILD, GetWindowWord(hWnd, GWW_HINSTANCE), NULL);
  ShowWindow(hChild, SW_SHOWNORMAL);
}

static void infotext(HWND hWnd, LPCSTR lpText, short x, short y) {
  // The text is centred within a box 280 wide, so x shifts the whole centred line and does not
  // mark where the text begins.
  infochild(hWnd, "STATIC", lpText, SS_CENTER, x, y, 280, 20);
}

static LRESULT aboutcreate(HWND hWnd) {
  char cbuf[128];

  infotext(hWnd, "ZORB  The Cat Screen Saver", 6, 8);
  // The buffer is used twice. That is possible because the control keeps its own copy of the text
  // once it has been created.
  lstrcpy(cbuf, "Version ");
  lstrcat(cbuf, REVISION);
  infotext(hWnd, cbuf, 10, 25);
  cbuf[0] = (char)169;
  cbuf[1] = '\0';
  lstrcat(cbuf, " 1993 Varnel Enterprises");
  infotext(hWnd, cbuf, 10, 43);
  infotext(hWnd, "All Rights Reserved", 10, 60);
  infotext(hWnd, "1187 Tabby Hollow Road", 10, 77);
  infotext(hWnd, "Whiskerton, OH 45999", 10, 94);
  infotext(hWnd, "Ask for ZORB II - twelve more cats", 10, 111);
  infotext(hWnd, "$14.95 plus $3.00 handling", 10, 128);
  infochild(hWnd, "Button", "Ok", BS_PUSHBUTTON, 100, 153, 100, 40);
  return 0;
}

static LRESULT thankscreate(HWND hWnd) {
  infotext(hWnd, "Varnel Enterprises", 5, 7);
  infotext(hWnd, "wishes to thank the following:", 8, 24);
  infotext(hWnd, "Our family and friends - without", 8, 41);
  infotext(hWnd, "their pets this screen saver", 8, 58);
  infotext(hWnd, "would not be have been possible.", 8, 75);
  infotext(hWnd, "The Calico Corner Pet Shop", 8, 95);
  infotext(hWnd, "Millbrook Plaza, Route 9", 8, 110);
  infotext(hWnd, "Whiskerton, Ohio", 8, 125);
  infochild(hWnd, "Button", "Ok", BS_PUSHBUTTON, 97, 183, 100, 40);
  return 0;
}

static LRESULT infocommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // Closes this one window whatever sent the command. Neither About nor Thanks posts a quit
  // message, so the setup window carries on.
  DestroyWindow(hWnd);
  return 0;
}

// Fits aboutcreate to the three-argument form the message table calls; thankswmcreate does the
// same for thankscreate.
static LRESULT aboutwmcreate(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  return aboutcreate(hWnd);
}

static LRESULT thankswmcreate(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  return thankscreate(hWnd);
}

// Both tables are declared together so that they share one unnamed row type; they differ only in
// what fills the window on WM_CREATE.
static const struct {
  UINT wMessage;
  LRESULT (*pfnHandler)(HWND, WPARAM, LPARAM);
} AboutMessages[] = {
    {WM_CREATE, aboutwmcreate},
    {WM_COMMAND, infocommand},
}, ThanksMessages[] = {
    {WM_CREATE, thankswmcreate},
    {WM_COMMAND, infocommand},
};

// Looks up its own table in the same way as the setup window. WM_DESTROY has no row there and gets
// the default handling.
LRESULT ABOUTPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
  unsigned i;
  for (i = 0; i < sizeof(AboutMessages) / sizeof(AboutMessages[0]); i++)
    if (AboutMessages[i].wMessage == wMessage)
      return AboutMessages[i].pfnHandler(hWnd, wParam, lParam);
  return DefWindowProc(hWnd, wMessage, wParam, lParam);
}

LRESULT THANKSPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam) {
  unsigned i;
  for (i = 0; i < sizeof(ThanksMessages) / sizeof(ThanksMessages[0]); i++)
    if (ThanksMessages[i].wMessage == wMessage)
      return ThanksMessages[i].pfnHandler(hWnd, wParam, lParam);
  return DefWindowProc(hWnd, wMessage, wParam, lParam);
}
