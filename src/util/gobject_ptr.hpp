#pragma once

// Owners for GLib and GObject resources: every "transfer full" result goes straight into one.

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace quarle::util {

// A strong reference to a GObject. adopt() takes over a reference the caller owns; ref() adds
// one; sink() takes a floating reference (such as a new widget) and makes it a strong one.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  ~GObjectPtr() { reset(); }
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  static GObjectPtr adopt(T* owned) {
    GObjectPtr p;
    p.ptr_ = owned;
    return p;
  }
  static GObjectPtr ref(T* borrowed) {
    GObjectPtr p;
    p.ptr_ = borrowed ? static_cast<T*>(g_object_ref(borrowed)) : nullptr;
    return p;
  }
  static GObjectPtr sink(T* floating) {
    GObjectPtr p;
    p.ptr_ = floating ? static_cast<T*>(g_object_ref_sink(floating)) : nullptr;
    return p;
  }

  void reset() {
    if (auto* p = std::exchange(ptr_, nullptr)) g_object_unref(p);
  }
  T* release() { return std::exchange(ptr_, nullptr); }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Out-pointer shim: pass `out(error)` where a GError** is expected.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& target) : target_(target) {}
  ~GErrorOut() { target_.reset(raw_); }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};
inline GErrorOut out(GErrorPtr& target) {
  return GErrorOut(target);
}

// The message text alone; util/gerror.hpp turns a GError into an error value.
inline std::string message_of(const GErrorPtr& error) {
  return error ? std::string(error->message) : std::string("unknown error");
}

// An owner for any C resource released by one function: CPtr<GMainLoop, g_main_loop_unref>.
template <auto Release>
struct CallDeleter {
  template <typename T>
  void operator()(T* p) const {
    Release(p);
  }
};
template <typename T, auto Release>
using CPtr = std::unique_ptr<T, CallDeleter<Release>>;

using GBytesPtr = CPtr<GBytes, g_bytes_unref>;

// Removes a GLib source by id when it goes out of scope.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  ~SourceId() { reset(); }
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;

  void reset() {
    if (const guint id = std::exchange(id_, 0)) g_source_remove(id);
  }
  // The source ended by itself (its callback returned G_SOURCE_REMOVE): forget its id.
  void forget() { id_ = 0; }
  guint get() const { return id_; }

 private:
  guint id_ = 0;
};

// A signal handler connected to an object, disconnected when the owner goes away (if the
// object is still alive; the weak pointer tells).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong handler) : instance_(instance), handler_(handler) {
    if (instance_) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  ~SignalConnection() { reset(); }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }

  // Connects `callback` to `signal` of `instance` and owns the connection.
  static SignalConnection connect(gpointer instance, const char* signal, GCallback callback,
                                  gpointer data) {
    return {instance, g_signal_connect(instance, signal, callback, data)};
  }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      reset();
      if (other.instance_) {
        g_object_remove_weak_pointer(G_OBJECT(other.instance_), &other.instance_);
        instance_ = std::exchange(other.instance_, nullptr);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
      handler_ = std::exchange(other.handler_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;

  void reset() {
    if (instance_) {
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      if (handler_ && g_signal_handler_is_connected(instance_, handler_)) {
        g_signal_handler_disconnect(instance_, handler_);
      }
    }
    instance_ = nullptr;
    handler_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong handler_ = 0;
};

}  // namespace quarle::util
