/* ssmulti.h - declarations shared by the ZORB modules: the settings record,
 * the picture catalogue entry and the picture size record. */
#pragma once

#include "win16.h"

#define MAXBITMAPS 99   /* slots of nactivemaps and of the catalogue */
#define NUMCATALOGUE 26 /* catalogue entries with names */
#define NUMCARRIED 2    /* pictures the executable carries */
#define IDS_CUTENAME 100 /* string 100 + index: a pet name given in place of the catalogue's */
#define REVISION "A.04"

struct Bitmap {
  short nXwidth;
  short nYwidth;
  short nXPos;
  short nYPos;
  char nname[20];
  char pscutename[20];
};

struct settings {
  short nnumactivebmps;
  short nspeed;
  short nspeedexp;
  short nnumberdisplayed;
  short nactivemaps[MAXBITMAPS];
  Bitmap Bitmaps[MAXBITMAPS];
  short nssopt;
};

struct Bitmapsize {
  short nHieght;
  short nWidth;
};

/* ssmulti: settings */
void GetIniSettings(HWND hWnd, settings* psettings);
short ReadIniSettings(settings* psettings);
void WriteIniSettings(HWND hWnd, settings* psettings, short* bCatselect);
void WriteIniSelection(HWND hWnd, settings* psettings, short* bCatselect, short nflags);
void get_winfilename(char* pWinFilename);
char* find_check(const char* Checkstring, char* pStr);
short GetnextBitmap(const char* pBitmaplist);
short writeinttostring(char* pStr, short ival);

/* ssmulss: the saver window and picture painting */
LRESULT SSAVERPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam);
HPALETTE GetPalette(HINSTANCE ghInstance, LPCSTR lpsnextbmpname, short* pnColorData);
HPALETTE paintbmp(HINSTANCE ghInstance, short nXPos, short nYPos, short nColorData,
                  LPCSTR lpsnextbmpname, HPALETTE hPalette, HDC hdc);
HPALETTE paintexpbmp(HINSTANCE ghInstance, short nXPos, short nYPos, short nRatio,
                     short nColorData, LPCSTR lpsnextbmpname, HPALETTE hPalette, HDC hdc);
void randomize(void);
short random(short n);
short trunc(double fVal, short nmax);

/* ssmuldl: the setup window, About and Thanks */
LRESULT SSAVERDIALOGPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam);
LRESULT ABOUTPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam);
LRESULT THANKSPROC(HWND hWnd, UINT wMessage, WPARAM wParam, LPARAM lParam);
void getbmpsize(HINSTANCE hInstance, Bitmapsize* bmpsize, LPCSTR psBmpname);

/* Each module's data segment is set to its initial values when a program
 * instance starts (the loader calls this once per run). */
void ssmulti_init_instance(void);
void ssmulss_init_instance(void);
void ssmuldl_init_instance(void);
