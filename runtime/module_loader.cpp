#include "module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "module_key.h"

namespace zorb {

namespace {

// The module's place, relative to the directory of this executable (in
// bin/ or in the build tree; XScreenSaver's hack is a link to bin/zorb,
// which /proc/self/exe resolves). Only the executable's own place counts:
// nothing from the environment decides what code is loaded.
std::filesystem::path module_place(const char* file) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return (exe.parent_path() / ZORB_MODULE_FROM_BIN / file).lexically_normal();
}

// A module is never larger than this.
constexpr uint64_t kMaxModule = 256u << 20;

// Whether [offset, offset + count * size) lies within `total` bytes.
bool within(uint64_t offset, uint64_t count, uint64_t size, uint64_t total) {
  if (size != 0 && count > (UINT64_MAX - offset) / size) return false;
  return offset + count * size <= total;
}

// Whether `b` is a shared object of this machine whose headers and
// segments all lie within its bytes: the dynamic loader maps a file's
// segments as its headers say, and one that reaches beyond the end of the
// file (an install cut short) faults (SIGBUS) when it is touched.
bool check_elf(const std::string& b, std::string& why) {
  using Ehdr = ElfW(Ehdr);
  using Phdr = ElfW(Phdr);
  using Shdr = ElfW(Shdr);
  const uint64_t size = b.size();
  if (size == 0) {
    why = "cut short: it is empty";
    return false;
  }
  Ehdr eh;
  if (size < sizeof eh || std::memcmp(b.data(), ELFMAG, SELFMAG) != 0) {
    why = "not a shared library (no ELF header)";
    return false;
  }
  std::memcpy(&eh, b.data(), sizeof eh);
#if __SIZEOF_POINTER__ == 8
  const unsigned char cls = ELFCLASS64;
#else
  const unsigned char cls = ELFCLASS32;
#endif
  if (eh.e_ident[EI_CLASS] != cls || eh.e_type != ET_DYN) {
    why = "not a shared library of this machine";
    return false;
  }
  const std::string cut = "cut short: its ELF headers reach beyond its " + std::to_string(size) + " bytes";
  if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 ||
      !within(eh.e_phoff, eh.e_phnum, sizeof(Phdr), size) ||
      (eh.e_shnum != 0 && (eh.e_shentsize != sizeof(Shdr) || !within(eh.e_shoff, eh.e_shnum, sizeof(Shdr), size)))) {
    why = cut;
    return false;
  }
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Phdr ph;
    std::memcpy(&ph, b.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_NULL && !within(ph.p_offset, 1, ph.p_filesz, size)) {
      why = cut;
      return false;
    }
  }
  return true;
}

// The module's bytes, read once through a descriptor that was checked to
// be a regular file's (a FIFO would hang the read, a device never end),
// checked, and copied into a memory file of its own: the dynamic loader
// maps that copy, so that the file replaced in place (an upgrade writing
// over it) cannot change or cut the code under a running process. The
// memory file's descriptor, or -1 with why.
int module_copy(const std::filesystem::path& p, const char* file, std::string& why) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  std::string bytes;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "a directory" : "not a regular file";
    ok = false;
  } else if (uint64_t(st.st_size) > kMaxModule) {
    why = "larger than a module can be";
    ok = false;
  } else {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (ok && got < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        ok = false;
      } else if (n == 0) {
        bytes.resize(got);  // shorter now than it was: the check tells
        break;
      } else {
        got += size_t(n);
      }
    }
  }
  ::close(fd);
  if (!ok || !check_elf(bytes, why)) return -1;
  const int mem = memfd_create(file, MFD_CLOEXEC);
  if (mem < 0) {
    why = std::string("cannot make its copy in memory (") + std::strerror(errno) + ")";
    return -1;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(mem, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::string("cannot make its copy in memory (") + std::strerror(n < 0 ? errno : EIO) + ")";
      ::close(mem);
      return -1;
    }
    done += size_t(n);
  }
  return mem;
}

}  // namespace

void* open_module(const ModuleName& name, std::string& path, std::string& error) {
  const std::filesystem::path p = module_place(name.file);
  if (p.empty()) {
    error = std::string("cannot find the ") + name.what + " " + name.file +
            ": the program's own place is unknown";
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) {
    error = std::string("the ") + name.what + " " + name.file + " is not installed (looked for " +
            p.string() + ")";
    return nullptr;
  }
  std::string why;
  const int mem = module_copy(p, name.file, why);
  if (mem < 0) {
    error = std::string("cannot load the ") + name.what + " " + p.string() + ": " + why;
    return nullptr;
  }
  // Never closed: what the module's libraries set up stays theirs. The
  // mapping keeps the memory file; its descriptor goes.
  const std::string from = "/proc/self/fd/" + std::to_string(mem);
  void* lib = dlopen(from.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(mem);
  if (!lib) {
    const char* e = dlerror();
    std::string text = e ? e : "unknown error";
    // The loader names the copy; the user knows the file.
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), p.string());
    error = std::string("cannot load the ") + name.what + " " + p.string() + ": " + text;
    return nullptr;
  }
  path = p.string();
  return lib;
}

std::string module_not_of_this_build(const ModuleName& name, const std::string& path) {
  return std::string("the ") + name.what + " " + path + " is not of this build of zorb";
}

void* open_module_entry(const ModuleName& name, const char* symbol, std::string& error) {
  std::string path;
  void* lib = open_module(name, path, error);
  if (!lib) return nullptr;
  using KeyFn = const char* (*)();
  auto key = reinterpret_cast<KeyFn>(dlsym(lib, "zorb_module_key"));
  void* entry = dlsym(lib, symbol);
  if (!key || !entry || std::strcmp(key(), ZORB_MODULE_KEY) != 0) {
    error = module_not_of_this_build(name, path);
    dlclose(lib);
    return nullptr;
  }
  return entry;
}

}  // namespace zorb
