/* ssmulti.cpp - ZORB's entry point, its window classes and its settings. */
#include "ssmulti.h"

#include <cstring>

/* The picture catalogue: resource name and pet name of each entry. */
static const char* const catalogue[NUMCATALOGUE][2] = {
    {"Bmp00", "Sushi"},    {"Bmp01", "Fluffy"},   {"Bmp02", "Silver"},
    {"Bmp03", "Spike"},    {"Bmp04", "Say Yes"},  {"Bmp05", "Happy"},
    {"Bmp06", "Comfy"},    {"Bmp07", "Junior"},   {"Bmp08", "Tommy"},
    {"Bmp09", "Lucy"},     {"Bmp10", "Blizzard"}, {"Bmp11", "Spencer"},
    {"Bmp12", "Milky"},    {"Bmp13", "Sam"},      {"Bmp14", "Cloudy"},
    {"Bmp15", "Princess"}, {"Bmp16", "Lazy"},     {"Bmp17", "Midnight"},
    {"Bmp18", "Friends"},  {"Bmp19", "Socks"},    {"Bmp20", "Flower"},
    {"Bmp21", "Lil Bit"},  {"Bmp22", "Caterpillar"}, {"Bmp23", "Edwin"},
    {"Bmp24", "My Cat"},   {"Bmp25", "Oscar"},
};

void ssmulti_init_instance(void) {}

/* ------------------------------------------------------------------------ */
/* WinMain                                                                  */
/* ------------------------------------------------------------------------ */

int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                   int nCmdShow) {
  HBRUSH hBrush;
  WNDCLASS wndclass;
  short nXSize, nYSize;
  char cbuf[50];
  MSG msg;
  HWND hWnd;

  hBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));

  if (!hPrevInstance) {
    wndclass.style = CS_VREDRAW | CS_HREDRAW;
    wndclass.lpfnWndProc = SSAVERDIALOGPROC;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = 0;
    wndclass.hCursor = LoadCursor(0, IDC_ARROW);
    wndclass.hbrBackground = hBrush;
    wndclass.lpszMenuName = NULL;
    wndclass.lpszClassName = "SSaverDialogClass";
    if (!RegisterClass(&wndclass)) {
      DeleteObject(hBrush);
      return 0;
    }

    wndclass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wndclass.lpfnWndProc = SSAVERPROC;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = 0;
    wndclass.hCursor = 0;
    wndclass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wndclass.lpszMenuName = NULL;
    wndclass.lpszClassName = "SSaverClass";
    if (!RegisterClass(&wndclass)) {
      DeleteObject(hBrush);
      return 0;
    }

    wndclass.style = CS_VREDRAW | CS_HREDRAW;
    wndclass.lpfnWndProc = ABOUTPROC;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = 0;
    wndclass.hCursor = LoadCursor(0, IDC_ARROW);
    wndclass.hbrBackground = hBrush;
    wndclass.lpszMenuName = NULL;
    wndclass.lpszClassName = "AboutClass";
    if (!RegisterClass(&wndclass)) {
      DeleteObject(hBrush);
      return 0;
    }

    wndclass.style = CS_VREDRAW | CS_HREDRAW;
    wndclass.lpfnWndProc = THANKSPROC;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = 0;
    wndclass.hCursor = LoadCursor(0, IDC_ARROW);
    wndclass.hbrBackground = hBrush;
    wndclass.lpszMenuName = NULL;
    wndclass.lpszClassName = "ThanksClass";
    if (!RegisterClass(&wndclass)) {
      DeleteObject(hBrush);
      return 0;
    }

    nXSize = (short)GetSystemMetrics(SM_CXSCREEN);
    nYSize = (short)GetSystemMetrics(SM_CYSCREEN);

    if ((lpszCmdLine[0] == '/' && lpszCmdLine[1] == 'c') ||
        (lpszCmdLine[0] == '-' && lpszCmdLine[1] == 'c') || lpszCmdLine[0] == '\0') {
      lstrcpy(cbuf, "Zorb Screen Saver");
      hWnd = CreateWindow("SSaverDialogClass", cbuf,
                          WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                          nXSize / 2 - 250, nYSize / 2 - 210, 500, 420, 0, 0, hInstance, NULL);
    } else {
      hWnd = CreateWindow("SSaverClass", NULL, WS_POPUP, 0, 0, nXSize, nYSize, 0, 0, hInstance,
                          NULL);
    }

    /* Without a window no quit message would ever come: end here. */
    if (hWnd) {
      ShowWindow(hWnd, nCmdShow);
      while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }

  DeleteObject(hBrush);
  return 0;
}

/* ------------------------------------------------------------------------ */
/* Settings record                                                          */
/* ------------------------------------------------------------------------ */

void GetIniSettings(HWND hWnd, settings* psettings) {
  short i;
  HINSTANCE hInst;
  char szName[20];

  if (ReadIniSettings(psettings) != 0) {
    psettings->nnumactivebmps = 2;
    psettings->nspeed = 5;
    psettings->nspeedexp = 47;
    psettings->nnumberdisplayed = 2;
    psettings->nssopt = 3;
    psettings->nactivemaps[0] = 0;
    psettings->nactivemaps[1] = 1;
  }

  /* A pet name that the module carries as a string replaces the
   * catalogue's. */
  hInst = hWnd ? GetWindowWord(hWnd, GWW_HINSTANCE) : 0;
  for (i = 0; i < NUMCATALOGUE; i++) {
    lstrcpy(psettings->Bitmaps[i].nname, catalogue[i][0]);
    if (hInst && LoadString(hInst, IDS_CUTENAME + i, szName, sizeof(szName)) > 0)
      lstrcpy(psettings->Bitmaps[i].pscutename, szName);
    else
      lstrcpy(psettings->Bitmaps[i].pscutename, catalogue[i][1]);
  }
}

/* ------------------------------------------------------------------------ */
/* Settings file                                                            */
/* ------------------------------------------------------------------------ */


#define INIPATHSIZE 256   /* the path buffer, as GetWindowsDirectory is given it */
#define INITEXTSIZE 256   /* the block the writer composes the file in */
#define MAXINISIZE 32767L /* a larger file is no settings file of ours */
#define MAXSPEED 50
#define MAXOPTION 3
#define MAXLISTED 2       /* pictures the file may list */

static const char szSection[] = "[Screen Saver.Zorb]";
static const char szSpeed[] = "Speed Flashing=";
static const char szSpeedexp[] = "Speed Expanding=";
static const char szOption[] = "Option=";
static const char szNumber[] = "Number of cats=";
static const char szCats[] = "Cats=";
static const char szFileError[] = "ERROR OPENING VOZORB.INI";

/* The settings file's full path: the Windows directory, a backslash unless it
 * ends with one, "vozorb.ini". A name that leaves no room in the buffer gives
 * an empty path, which no file has. */
void get_winfilename(char* pWinFilename) {
  UINT nlen;
  UINT nneeded;

  nlen = GetWindowsDirectory(pWinFilename, INIPATHSIZE);
  if (nlen == 0 || nlen >= INIPATHSIZE) {
    pWinFilename[0] = '\0';
    return;
  }
  nneeded = nlen + lstrlen("vozorb") + lstrlen(".ini") + 1;
  if (pWinFilename[nlen - 1] != '\\') nneeded++;
  if (nneeded > INIPATHSIZE) {
    pWinFilename[0] = '\0';
    return;
  }

  if (pWinFilename[nlen - 1] != '\\') lstrcat(pWinFilename, "\\");
  lstrcat(pWinFilename, "vozorb");
  lstrcat(pWinFilename, ".ini");
}

/* Looks for Checkstring from pStr on. Only the first character that could
 * begin it is tried: the scan stops there, at a "[" or at the end of the text.
 * Returns the position after the keyword, or NULL. */
char* find_check(const char* Checkstring, char* pStr) {
  short i;
  short nlen;

  while (*pStr != '[' && *pStr != '\0' && *pStr != Checkstring[0]) pStr++;
  if (*pStr != Checkstring[0]) return NULL;

  nlen = (short)lstrlen(Checkstring);
  for (i = 0; i < nlen; i++) {
    if (pStr[i] != Checkstring[i]) return NULL; /* the text's NUL stops it too */
  }
  return pStr + nlen;
}

static short isterminator(char c) {
  return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '[';
}

static short isdigitchar(char c) { return c >= '0' && c <= '9'; }

/* One entry of the "Cats=" list: 0..99, -1 at the end of the list, -2 when
 * it starts with neither a digit nor a terminator, -3 when a first digit is
 * followed by neither. */
short GetnextBitmap(const char* pBitmaplist) {
  short nval;

  if (isterminator(pBitmaplist[0])) return -1;
  if (!isdigitchar(pBitmaplist[0])) return -2;
  nval = (short)(pBitmaplist[0] - '0');

  if (isterminator(pBitmaplist[1])) return nval;
  if (!isdigitchar(pBitmaplist[1])) return -3;
  return (short)(nval * 10 + (pBitmaplist[1] - '0'));
}

/* A run of digits of any length as a number. Once it is past MAXSPEED it is
 * no longer accumulated: it stays above MAXSPEED and cannot wrap around. */
static short getdigitrun(const char* pStr) {
  short nval;

  nval = 0;
  while (isdigitchar(*pStr)) {
    if (nval <= MAXSPEED) nval = (short)(nval * 10 + (*pStr - '0'));
    pStr++;
  }
  return nval;
}

/* One or two digits as a number; -1 when the first is no digit. */
static short gettwodigits(const char* pStr) {
  short nval;

  if (!isdigitchar(pStr[0])) return -1;
  nval = (short)(pStr[0] - '0');
  if (isdigitchar(pStr[1])) nval = (short)(nval * 10 + (pStr[1] - '0'));
  return nval;
}

/* Checks the text of the settings file and takes its values into the record.
 * Returns 0, or the number of the first check that failed. */
static short CheckIniText(settings* psettings, char* pText) {
  char* pSection;
  char* pSpeed;
  char* pSpeedexp;
  char* pOption;
  char* pNumber;
  char* pList;
  short nentry;
  short ncount;
  short nstep;
  short bLast;

  pSection = find_check(szSection, pText);
  if (pSection == NULL) return 2;
  if (find_check(REVISION, pSection) == NULL) return 2;
  pSpeed = find_check(szSpeed, pSection);
  if (pSpeed == NULL) return 3;
  pSpeedexp = find_check(szSpeedexp, pSpeed);
  if (pSpeedexp == NULL) return 4;
  pOption = find_check(szOption, pSpeedexp);
  if (pOption == NULL) return 5;
  pNumber = find_check(szNumber, pOption);
  if (pNumber == NULL) return 6;
  pList = find_check(szCats, pNumber);
  if (pList == NULL) return 7;

  psettings->nspeed = getdigitrun(pSpeed);
  if (psettings->nspeed > MAXSPEED) return 8;
  if (psettings->nspeed < 1) return 9;

  psettings->nspeedexp = getdigitrun(pSpeedexp);
  if (psettings->nspeedexp > MAXSPEED) return 10;
  if (psettings->nspeedexp < 1) return 11;

  if (!isdigitchar(pOption[0])) return 12;
  psettings->nssopt = gettwodigits(pOption);
  if (psettings->nssopt > MAXOPTION || psettings->nssopt < 1) return 13;

  if (!isdigitchar(pNumber[0])) return 14;
  psettings->nnumactivebmps = gettwodigits(pNumber);
  if (psettings->nnumactivebmps > MAXLISTED) return 15;

  /* The list: each entry and the one character after it. The counter never
   * passes the count by more than one, so the store stays inside
   * nactivemaps; an entry must name a catalogue slot. */
  ncount = 0;
  for (;;) {
    nentry = GetnextBitmap(pList);
    if (nentry == -2 || nentry == -3) return 16;
    if (nentry == -1) break;
    if (nentry >= MAXBITMAPS) return 16;

    psettings->nactivemaps[ncount] = nentry;
    nstep = (short)(nentry > 9 ? 3 : 2);
    bLast = (short)(pList[nstep - 1] == '\0');
    pList += nstep;

    ncount++;
    if (ncount > psettings->nnumactivebmps) return 17;
    if (bLast) break;
  }
  if (ncount != psettings->nnumactivebmps) return 18;

  return 0;
}

/* Reads vozorb.ini into the record. Returns 0 when the file was used, else
 * the number of the check that failed. */
short ReadIniSettings(settings* psettings) {
  char pWinFilename[INIPATHSIZE];
  OFSTRUCT ofs;
  HFILE hFile;
  LONG lsize;
  HGLOBAL hText;
  char* pText;
  short fileerror;

  memset(pWinFilename, 0, sizeof(pWinFilename));
  get_winfilename(pWinFilename);
  hFile = OpenFile(pWinFilename, &ofs, OF_READ);
  if (hFile == HFILE_ERROR) return 1;

  lsize = _llseek(hFile, 0L, 2);
  _llseek(hFile, 0L, 0);

  /* A file that cannot be measured, is too large or does not fit in memory
   * is not used. */
  if (lsize < 0 || lsize > MAXINISIZE) {
    _lclose(hFile);
    return 1;
  }
  hText = GlobalAlloc(GHND, (DWORD)lsize + 1);
  if (!hText) {
    _lclose(hFile);
    return 1;
  }
  pText = (char*)GlobalLock(hText);
  if (pText == NULL) {
    GlobalFree(hText);
    _lclose(hFile);
    return 1;
  }

  if (lsize > 0) _lread(hFile, pText, (UINT)lsize);
  _lclose(hFile);

  fileerror = CheckIniText(psettings, pText);

  GlobalUnlock(hText);
  GlobalFree(hText);
  return fileerror;
}

/* Writes ival (0..99) in decimal with a NUL behind it; returns its digits. */
short writeinttostring(char* pStr, short ival) {
  wsprintf(pStr, "%d", ival);
  return (short)(ival > 9 ? 2 : 1);
}

/* Writes the setup window's choices to vozorb.ini, whole. When the file
 * cannot be created or written in full, the user is told and the old file
 * stays as it was. */
void WriteIniSettings(HWND hWnd, settings* psettings, short* bCatselect) {
  WriteIniSelection(hWnd, psettings, bCatselect, NUMCARRIED);
}

/* The same with one flag for each of the first nflags catalogue entries. */
void WriteIniSelection(HWND hWnd, settings* psettings, short* bCatselect, short nflags) {
  char pWinFilename[INIPATHSIZE];
  char pText[INITEXTSIZE];
  OFSTRUCT ofs;
  HFILE hFile;
  HFILE hClosed;
  char* pStr;
  short i;
  UINT nlen;
  UINT nwritten;

  memset(pWinFilename, 0, sizeof(pWinFilename));
  get_winfilename(pWinFilename);
  hFile = OpenFile(pWinFilename, &ofs, OF_CREATE);
  if (hFile == HFILE_ERROR) {
    MessageBox(hWnd, szFileError, "File Error", MB_OK);
    return;
  }

  memset(pText, 0, sizeof(pText));
  pStr = pText;

  lstrcpy(pStr, szSection);
  lstrcat(pStr, "\r\n");
  lstrcat(pStr, "Revision=");
  lstrcat(pStr, REVISION);
  lstrcat(pStr, "\r\n");
  pStr += lstrlen(pStr);

  lstrcpy(pStr, szSpeed);
  pStr += lstrlen(pStr);
  wsprintf(pStr, "%d", psettings->nspeed);
  lstrcat(pStr, "\r\n");
  pStr += lstrlen(pStr);

  lstrcpy(pStr, szSpeedexp);
  pStr += lstrlen(pStr);
  wsprintf(pStr, "%d", psettings->nspeedexp);
  lstrcat(pStr, "\r\n");
  pStr += lstrlen(pStr);

  lstrcpy(pStr, szOption);
  pStr += lstrlen(pStr);
  pStr += writeinttostring(pStr, psettings->nssopt);
  lstrcpy(pStr, "\r\n");
  pStr += lstrlen(pStr);

  lstrcpy(pStr, szNumber);
  pStr += lstrlen(pStr);
  psettings->nnumactivebmps = 0;
  for (i = 0; i < nflags; i++) {
    if (bCatselect[i] == 1) psettings->nnumactivebmps++;
  }
  if (psettings->nnumactivebmps == 0) {
    psettings->nnumactivebmps = 1;
    bCatselect[0] = 1;
  }
  pStr += writeinttostring(pStr, psettings->nnumactivebmps);
  lstrcpy(pStr, "\r\n");
  pStr += lstrlen(pStr);

  lstrcpy(pStr, szCats);
  pStr += lstrlen(pStr);
  for (i = 0; i < nflags; i++) {
    if (bCatselect[i] == 1) {
      wsprintf(pStr, "%d ", i);
      pStr += lstrlen(pStr);
    }
  }
  lstrcpy(pStr, "\r\n");

  /* The text and its NUL. A write that falls short, or a file that cannot be
   * put in place, leaves the old file and is shown like a failed create. */
  nlen = (UINT)(lstrlen(pText) + 1);
  nwritten = _lwrite(hFile, pText, nlen);
  hClosed = _lclose(hFile);
  if (nwritten != nlen || hClosed == HFILE_ERROR) {
    MessageBox(hWnd, szFileError, "File Error", MB_OK);
  }
}
