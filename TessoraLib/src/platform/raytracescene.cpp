#include "platform/raytracescene.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>  // the flush-to-zero and denormals-are-zero bits
#define TESSORA_HAS_MXCSR 1
#endif

#include "value/cex.h"

namespace NTZR {

namespace {

const char* ErrorName(RTCError error) {
  switch (error) {
    case RTC_ERROR_NONE:
      return "no error";
    case RTC_ERROR_UNKNOWN:
      return "unknown error";
    case RTC_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case RTC_ERROR_INVALID_OPERATION:
      return "invalid operation";
    case RTC_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case RTC_ERROR_UNSUPPORTED_CPU:
      return "unsupported CPU";
    case RTC_ERROR_CANCELLED:
      return "cancelled";
  }
  return "unrecognised error";
}

// One device for the whole process, made on first use. It is never released:
// scenes held by static objects may outlive any point where it could be.
RTCDevice GetDevice() {
  static const RTCDevice device = [] {
    RTCDevice created = rtcNewDevice(nullptr);
    if (created == nullptr) {
      NTZR_THROW_CODE_EX(std::string("Cannot create the ray-casting device: ") +
                         ErrorName(rtcGetDeviceError(nullptr)));
    }
    return created;
  }();
  return device;
}

// Reports a failed step of a build with the error the device recorded for
// this thread.
[[noreturn]] void ThrowBuildFailure(RTCError error, const char* step) {
  if (error == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  NTZR_THROW_CODE_EX(std::string("CRayTraceScene::Build: ") + step +
                     " failed: " + ErrorName(error));
}

void ThrowOnDeviceError(RTCDevice device, const char* step) {
  const RTCError error = rtcGetDeviceError(device);
  if (error != RTC_ERROR_NONE) ThrowBuildFailure(error, step);
}

// For calls that return null on failure.
template <class T>
T* RequireCreated(T* created, RTCDevice device, const char* step) {
  if (created == nullptr) ThrowBuildFailure(rtcGetDeviceError(device), step);
  return created;
}

// The ray caster wants denormals flushed to zero while it traverses. The
// mode is set for the query and put back afterwards: left on, it would also
// change the arithmetic of whatever runs next on the thread (the OpenMP pool
// threads are shared with the solvers), and make that depend on whether a ray
// was cast there before.
#ifdef TESSORA_HAS_MXCSR
class CFlushDenormalsScope {
 public:
  CFlushDenormalsScope() : m_saved(_mm_getcsr()) {
    const unsigned wanted = m_saved | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
    m_changed = wanted != m_saved;
    if (m_changed) _mm_setcsr(wanted);
  }
  ~CFlushDenormalsScope() {
    if (m_changed) _mm_setcsr(m_saved);
  }
  CFlushDenormalsScope(const CFlushDenormalsScope&) = delete;
  CFlushDenormalsScope& operator=(const CFlushDenormalsScope&) = delete;

 private:
  unsigned m_saved;
  bool m_changed;
};
#else
// Other processors have no such mode to set.
class CFlushDenormalsScope {};
#endif

// The ray caster takes only rays whose coordinates are finite and below
// about 1.8e18 in magnitude, and whose near and far distances are numbers;
// anything else (a NaN from a degenerate normal, say) is undefined there and
// ends the process in a checking build of the library.
bool IsTraceable(const std::array<float, 3>& origin, const std::array<float, 3>& direction,
                 float tnear, float tfar) {
  constexpr float kLargest = 1.844e18f;
  for (unsigned a = 0; a < 3; ++a) {
    if (!(std::abs(origin[a]) <= kLargest) || !(std::abs(direction[a]) <= kLargest)) return false;
  }
  return !std::isnan(tnear) && !std::isnan(tfar);
}

}  // namespace

struct CRayTraceScene::SImpl {
  explicit SImpl(RTCScene handle) : scene(handle) {}
  ~SImpl() { rtcReleaseScene(scene); }
  SImpl(const SImpl&) = delete;
  SImpl& operator=(const SImpl&) = delete;

  RTCScene scene;
};

CRayTraceScene::CRayTraceScene() = default;
CRayTraceScene::~CRayTraceScene() = default;

CRayTraceScene::CRayTraceScene(CRayTraceScene&& other) noexcept
    : m_impl(std::move(other.m_impl)), m_triangles(other.m_triangles) {
  other.m_triangles = 0;
}

CRayTraceScene& CRayTraceScene::operator=(CRayTraceScene&& other) noexcept {
  if (this != &other) {
    m_impl = std::move(other.m_impl);
    m_triangles = other.m_triangles;
    other.m_triangles = 0;
  }
  return *this;
}

void CRayTraceScene::InitDevice() { GetDevice(); }

void CRayTraceScene::Release() {
  m_impl.reset();
  m_triangles = 0;
}

bool CRayTraceScene::IsBuilt() const { return m_impl != nullptr; }

void CRayTraceScene::Build(std::uint32_t vertexCount, std::uint32_t triangleCount,
                           const FillFunction& fill) {
  Release();
  RTCDevice device = GetDevice();
  // The error code is kept per thread until read: drop one left by an
  // earlier call so that only this build's errors count.
  rtcGetDeviceError(device);

  RTCScene scene = RequireCreated(rtcNewScene(device), device, "rtcNewScene");
  auto impl = std::make_unique<SImpl>(scene);
  // Static (no flags) is the cheapest build for many independent single-ray
  // queries.
  rtcSetSceneFlags(scene, RTC_SCENE_FLAG_NONE);

  // Without triangles the scene stays empty: there is nothing to place.
  if (triangleCount > 0) {
    RTCGeometry geometry = RequireCreated(rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE),
                                          device, "rtcNewGeometry");
    // The scene keeps its own reference once the geometry is attached.
    struct SGeometryRelease {
      RTCGeometry geometry;
      ~SGeometryRelease() { rtcReleaseGeometry(geometry); }
    } release{geometry};

    auto* vertices = static_cast<SVertex*>(
        RequireCreated(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                               RTC_FORMAT_FLOAT3, sizeof(SVertex), vertexCount),
                       device, "vertex buffer"));
    auto* triangles = static_cast<STriangle*>(
        RequireCreated(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                               sizeof(STriangle), triangleCount),
                       device, "index buffer"));

    fill(std::span<SVertex>(vertices, vertexCount), std::span<STriangle>(triangles, triangleCount));

    // The ray caster trusts the indices; a stray one would read outside the
    // vertex buffer while rays are cast.
    for (std::uint32_t t = 0; t < triangleCount; ++t) {
      for (const std::uint32_t corner : triangles[t].corners) {
        if (corner >= vertexCount) {
          NTZR_THROW_CODE_EX("CRayTraceScene::Build: triangle " + std::to_string(t) +
                             " names vertex " + std::to_string(corner) + " of " +
                             std::to_string(vertexCount));
        }
      }
    }

    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    ThrowOnDeviceError(device, "geometry");
  }

  rtcCommitScene(scene);
  ThrowOnDeviceError(device, "rtcCommitScene");
  m_impl = std::move(impl);
  m_triangles = triangleCount;
}

CRayTraceScene::SHit CRayTraceScene::Intersect(const std::array<float, 3>& origin,
                                               const std::array<float, 3>& direction, float tnear,
                                               float tfar) const {
  if (!m_impl || !IsTraceable(origin, direction, tnear, tfar)) return SHit{kNoHit, tfar};

  RTCRayHit query;
  query.ray.org_x = origin[0];
  query.ray.org_y = origin[1];
  query.ray.org_z = origin[2];
  // The ray segment must not start behind the origin.
  query.ray.tnear = std::max(tnear, 0.0f);
  query.ray.dir_x = direction[0];
  query.ray.dir_y = direction[1];
  query.ray.dir_z = direction[2];
  query.ray.time = 0.0f;
  query.ray.tfar = tfar;
  query.ray.mask = std::numeric_limits<unsigned>::max();
  query.ray.id = 0;
  query.ray.flags = 0;
  query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  query.hit.primID = RTC_INVALID_GEOMETRY_ID;
  query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;

  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  {
    const CFlushDenormalsScope flushDenormals;
    rtcIntersect1(m_impl->scene, &context, &query);
  }

  if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID) return SHit{kNoHit, query.ray.tfar};
  return SHit{static_cast<std::int32_t>(query.hit.primID), query.ray.tfar};
}

}  // namespace NTZR
