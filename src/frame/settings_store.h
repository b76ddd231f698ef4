#pragma once

#include <memory>
#include <mutex>

#include "frame/settings.h"

// The process-wide settings. Readers copy the current view under a short
// lock; a writer works on its own copy and publishes it whole, so a value
// is never seen empty or half-written. Writers take turns.
class SettingsStore {
 public:
  SettingsStore() : current_(std::make_shared<const Settings>()) {}
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  SettingsView view() const {
    const std::lock_guard<std::mutex> hold(viewLock_);
    return current_;
  }

  // Runs `change` on a copy of the current settings and publishes the copy
  // when `change` returns or throws: the changes made before a failure stay
  // in force.
  template <typename Change>
  void update(Change&& change) {
    const std::lock_guard<std::mutex> turn(writerLock_);
    const Publisher publisher{*this, std::make_shared<Settings>(*view())};
    change(*publisher.draft);
  }

 private:
  struct Publisher {
    SettingsStore& store;
    std::shared_ptr<Settings> draft;
    ~Publisher() {
      const std::lock_guard<std::mutex> hold(store.viewLock_);
      store.current_ = std::move(draft);
    }
  };

  mutable std::mutex viewLock_;
  std::mutex writerLock_;
  SettingsView current_;
};

// The store, constructed when the library is loaded.
SettingsStore& settingsStore();
