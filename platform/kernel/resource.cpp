// Module instances and their resources: FindResource, LoadResource,
// LockResource, FreeResource, SizeofResource.
//
// A resource is named either by an integer (MAKEINTRESOURCE(n) or the string
// "#n") or by a string that the module's name table maps to an integer id.
// Names and type names are matched without regard to case.
//
// A string table (RT_STRING) holds 16 strings a resource: string n is in
// resource n / 16 + 1, each string a length byte and its characters.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "win16.h"
#include "kernel_objects.h"
#include "zorb/module.h"
#include "zorb/read_only.h"
#include "zorb/trace.h"

namespace zorb {

namespace {

constexpr uint16_t kNameTableType = 15;
constexpr uint16_t kIntegerIdFlag = 0x8000;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A zero-terminated string inside [p, end), or nothing when no terminator
// comes before `end`.
std::optional<std::string> string_in(const uint8_t*& p, const uint8_t* end) {
  const void* nul = std::memchr(p, 0, size_t(end - p));
  if (!nul) return std::nullopt;
  const uint8_t* stop = static_cast<const uint8_t*>(nul);
  std::string s(reinterpret_cast<const char*>(p), size_t(stop - p));
  p = stop + 1;
  return s;
}

// "#123" names resource 123; anything else is no number.
std::optional<uint16_t> number_name(const char* s) {
  if (s[0] != '#' || s[1] == 0) return std::nullopt;
  unsigned long v = 0;
  for (const char* p = s + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    v = v * 10 + unsigned(*p - '0');
    if (v > 0xFFFF) return std::nullopt;
  }
  return uint16_t(v);
}

std::string describe(LPCSTR name) {
  if (!name) return "#0";
  if (IS_INTRESOURCE(name)) return std::string("#").append(std::to_string(unsigned(uintptr_t(name))));
  return name;
}

std::optional<uint16_t> resolve_type(const Instance& inst, LPCSTR type) {
  if (!type) return std::nullopt;
  if (IS_INTRESOURCE(type)) return uint16_t(uintptr_t(type));
  if (auto n = number_name(type)) return n;
  for (const ResourceName& e : inst.names)
    if (!e.type_name.empty() && compare_no_case(e.type_name.c_str(), type) == 0) return e.type;
  return std::nullopt;
}

std::optional<uint16_t> resolve_id(const Instance& inst, LPCSTR name, uint16_t type) {
  if (!name) return std::nullopt;
  if (IS_INTRESOURCE(name)) return uint16_t(uintptr_t(name));
  if (auto n = number_name(name)) return n;
  for (const ResourceName& e : inst.names)
    if (e.type == type && compare_no_case(e.name.c_str(), name) == 0) return e.id;
  return std::nullopt;
}

HRSRC find_resource(HINSTANCE hInstance, LPCSTR lpName, LPCSTR lpType) {
  Instance* inst = handles().get<Instance>(hInstance);
  if (!inst || !inst->image) return 0;
  std::optional<uint16_t> type = resolve_type(*inst, lpType);
  if (!type) return 0;
  std::optional<uint16_t> id = resolve_id(*inst, lpName, *type);
  if (!id) return 0;
  for (size_t i = 0; i < inst->image->resource_count; ++i) {
    const ResourceData& r = inst->image->resources[i];
    if (r.type != *type || r.id != *id) continue;
    // A resource read from elsewhere is read now; one that cannot be is
    // not there.
    uint32_t size = 0;
    if (r.source && !r.source->bytes(size)) return 0;
    return inst->infos[i];
  }
  return 0;
}

}  // namespace

std::vector<ResourceName> parse_name_table(const uint8_t* data, uint32_t size) {
  std::vector<ResourceName> out;
  if (!data) return out;
  uint32_t at = 0;
  // Length, type and id words, then two strings of at least their terminator.
  constexpr uint32_t kSmallestEntry = 2 + 2 + 2 + 1 + 1;
  while (size - at >= 2) {
    uint16_t length = get16(data + at);
    if (length == 0) break;  // the end of the table
    if (length < kSmallestEntry || length > size - at) break;
    const uint8_t* p = data + at + 2;
    const uint8_t* end = data + at + length;
    uint16_t type = get16(p);
    uint16_t id = get16(p + 2);
    p += 4;
    std::optional<std::string> type_name = string_in(p, end);
    std::optional<std::string> name = type_name ? string_in(p, end) : std::nullopt;
    if (!name) break;
    // Only names of integer ids are usable: an id without its flag would name
    // a resource by a string, which leads nowhere.
    if (id & kIntegerIdFlag)
      out.push_back({uint16_t(type & 0x7FFF), uint16_t(id & 0x7FFF), *type_name, *name});
    at += length;
  }
  return out;
}

HINSTANCE load_module(const ModuleImage& image) {
  auto inst = std::make_unique<Instance>();
  inst->image = &image;
  for (size_t i = 0; i < image.resource_count; ++i) {
    const ResourceData& r = image.resources[i];
    if (r.type == kNameTableType) {
      uint32_t size = 0;
      const uint8_t* data = resource_bytes(r, size);
      std::vector<ResourceName> names = parse_name_table(data, size);
      inst->names.insert(inst->names.end(), names.begin(), names.end());
    }
  }
  Instance* raw = inst.get();
  HINSTANCE h = handles().add(std::move(inst));
  if (!h) return 0;
  for (size_t i = 0; i < image.resource_count; ++i) {
    auto info = std::make_unique<ResourceInfo>();
    info->instance = h;
    info->index = i;
    info->resource = &image.resources[i];
    info->identity = read_only_new_identity();
    HRSRC hr = handles().add(std::move(info));
    if (!hr) {
      unload_module(h);
      return 0;
    }
    raw->infos.push_back(hr);
  }
  return h;
}

void unload_module(HINSTANCE instance) {
  Instance* inst = handles().get<Instance>(instance);
  if (!inst) return;
  for (HRSRC hr : inst->infos) {
    if (ResourceInfo* info = handles().get<ResourceInfo>(hr)) {
      if (LoadedResource* res = handles().get<LoadedResource>(info->loaded)) {
        if (res->lock_count > 0) read_only_gone(res->bytes);
        handles().remove(info->loaded);
      }
      handles().remove(hr);
    }
  }
  handles().remove(instance);
}

}  // namespace zorb

using namespace zorb;

HRSRC FindResource(HINSTANCE hInstance, LPCSTR lpName, LPCSTR lpType) {
  HRSRC h = find_resource(hInstance, lpName, lpType);
  if (trace_enabled())
    TraceRecord("FindResource").str("name", describe(lpName).c_str()).boolean("found", h != 0).emit();
  return h;
}

HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo) {
  ResourceInfo* info = handles().get<ResourceInfo>(hResInfo);
  if (!info || (hInstance != 0 && info->instance != hInstance)) return 0;
  // A resource already loaded is handed out again, counted once more.
  if (LoadedResource* res = handles().get<LoadedResource>(info->loaded)) {
    res->load_count++;
    return info->loaded;
  }
  const ResourceData& r = *info->resource;
  auto res = std::make_unique<LoadedResource>();
  res->instance = info->instance;
  res->info = hResInfo;
  uint32_t size = 0;
  res->bytes = resource_bytes(r, size);
  res->size = size;
  res->load_count = 1;
  HGLOBAL h = handles().add(std::move(res));
  info->loaded = h;
  return h;
}

void* LockResource(HGLOBAL hResData) {
  LoadedResource* res = handles().get<LoadedResource>(hResData);
  if (!res) return nullptr;
  res->lock_count++;
  if (const ResourceInfo* info = handles().get<ResourceInfo>(res->info); info && res->bytes)
    read_only_locked(res->bytes, res->size, info->identity);
  // Resources are never written; the pointer is non-const only because the
  // interface says so.
  return const_cast<uint8_t*>(res->bytes);
}

// Zero when the resource was freed (or is still loaded by another caller);
// non-zero for a handle that is no loaded resource.
BOOL FreeResource(HGLOBAL hResData) {
  LoadedResource* res = handles().get<LoadedResource>(hResData);
  if (!res) return TRUE;
  if (--res->load_count > 0) return FALSE;
  if (ResourceInfo* info = handles().get<ResourceInfo>(res->info)) info->loaded = 0;
  if (res->lock_count > 0) read_only_gone(res->bytes);
  handles().remove(hResData);
  return FALSE;
}

DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo) {
  ResourceInfo* info = handles().get<ResourceInfo>(hResInfo);
  if (!info || (hInstance != 0 && info->instance != hInstance)) return 0;
  uint32_t size = 0;
  resource_bytes(*info->resource, size);
  return size;
}

int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax) {
  int copied = 0;
  const uint16_t block = uint16_t((uID & 0xFFFF) / 16 + 1);
  HRSRC hr = find_resource(hInstance, MAKEINTRESOURCE(block), RT_STRING);
  ResourceInfo* info = handles().get<ResourceInfo>(hr);
  uint32_t size = 0;
  const uint8_t* data = info ? resource_bytes(*info->resource, size) : nullptr;
  if (data && lpBuffer && nBufferMax > 0) {
    const uint8_t* p = data;
    const uint8_t* end = p + size;
    // Past the strings before this one.
    for (UINT k = 0; k < (uID & 0xFFFF) % 16 && p < end; ++k) p += 1 + *p;
    if (p < end) {
      const int length = std::min<int>(*p, int(end - p - 1));
      copied = std::min(length, nBufferMax - 1);
      std::memcpy(lpBuffer, p + 1, size_t(copied));
    }
    lpBuffer[copied] = 0;
  } else if (lpBuffer && nBufferMax > 0) {
    lpBuffer[0] = 0;
  }
  if (trace_enabled()) TraceRecord("LoadString").num("id", uID).num("length", copied).emit();
  return copied;
}
