/*
 * Keeps an image in a System V shared memory segment that both this process and the X server
 * attach, and sends rectangles of it to a window. create() looks up the MIT-SHM calls, checks the
 * visual, then makes and attaches the segment, undoing the earlier steps when one fails. image_ is
 * set last and marks the object as usable: destroy() does nothing without it, and put() needs it.
 */
#include "xshm_image.h"

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "x_errors.h"

namespace zorb::sdl {

bool XShmImage::create(Display* d, ::Window w, int width, int height) {
  destroy();
  if (!load() || !shm_query_(d)) return false;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(d, w, &attr)) return false;
  Visual* v = attr.visual;
  // put() converts nothing, so the visual must hold red in bits 16-23, green in 8-15 and blue in
  // 0-7.
  if (!v || v->c_class != TrueColor || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
      v->blue_mask != 0xFF || (attr.depth != 24 && attr.depth != 32))
    return false;
  XImage* img = shm_create_image_(d, v, unsigned(attr.depth), ZPixmap, nullptr, &info_, unsigned(width),
                                  unsigned(height));
  if (!img) return false;
  if (img->bits_per_pixel != 32 || img->byte_order != LSBFirst) {
    XDestroyImage(img);
    return false;
  }
  // Sized by the image's own row length, not width * 4: at 1920 x 1080 with 7680 bytes a row it is
  // 8294400 bytes.
  info_.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  if (info_.shmid < 0) {
    XDestroyImage(img);
    return false;
  }
  info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
  if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(info_.shmid, IPC_RMID, nullptr);
    XDestroyImage(img);
    return false;
  }
  img->data = info_.shmaddr;
  info_.readOnly = False;
  // A server that refuses the segment answers with an X error later, so the result of the attach
  // call alone proves nothing. The flag is cleared, the sync waits for the answer, then the flag
  // is read; this relies on the recording handler being installed.
  clear_x_error();
  const bool attached = shm_attach_(d, &info_) && XSync(d, False) && !x_error_seen();
  shmctl(info_.shmid, IPC_RMID, nullptr);  // goes when both sides let go
  if (!attached) {
    XDestroyImage(img);
    shmdt(info_.shmaddr);
    return false;
  }
  XGCValues gcv{};
  gcv.graphics_exposures = False;
  gc_ = XCreateGC(d, w, GCGraphicsExposures, &gcv);
  display_ = d;
  window_ = w;
  image_ = img;
  return true;  // fresh shared memory is zero: black
}

void XShmImage::destroy() {
  if (!image_) return;
  shm_detach_(display_, &info_);
  XFreeGC(display_, gc_);
  // For an image from XShmCreateImage this frees the structure but not the pixels, which shmdt()
  // unmaps next.
  XDestroyImage(image_);
  shmdt(info_.shmaddr);
  XSync(display_, False);
  image_ = nullptr;
}

void XShmImage::put(const SDL_Rect* rects, int n) {
  for (int i = 0; i < n; ++i) {
    const SDL_Rect& r = rects[i];
    shm_put_image_(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h), False);
  }
  XFlush(display_);
}

bool XShmImage::load() {
  // Assigned only after all five symbols were found, so it doubles as the mark of a complete load;
  // after a failure the next call looks them up again.
  if (shm_put_image_) return true;
  void* lib = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  shm_query_ = reinterpret_cast<decltype(shm_query_)>(dlsym(lib, "XShmQueryExtension"));
  shm_create_image_ = reinterpret_cast<decltype(shm_create_image_)>(dlsym(lib, "XShmCreateImage"));
  shm_attach_ = reinterpret_cast<decltype(shm_attach_)>(dlsym(lib, "XShmAttach"));
  shm_detach_ = reinterpret_cast<decltype(shm_detach_)>(dlsym(lib, "XShmDetach"));
  auto put = reinterpret_cast<decltype(shm_put_image_)>(dlsym(lib, "XShmPutImage"));
  if (!shm_query_ || !shm_create_image_ || !shm_attach_ || !shm_detach_ || !put) return false;
  shm_put_image_ = put;
  return true;  // the library stays loaded for the life of the process
}

}  // namespace zorb::sdl
