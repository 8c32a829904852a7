#pragma once
// The application object: the toolkit's application with our fixed identifier,
// owning the Settings store.
#include "sensor/connection.h"
#include "settings/settings_store.h"

#include <memory>
#include <string>

class QApplication;

namespace zepral {

inline constexpr const char* applicationId = "org.zepral6n.monitor";

// Handed out by prepareToolkit once it has finished editing the process's environment.
// Threads that read the environment (the font configuration does) take one, so that none
// can start while the environment is being changed under it.
class toolkitEnvironment {
    friend toolkitEnvironment prepareToolkit();
    toolkitEnvironment() = default;
};

// What has to happen before the toolkit's application exists: the window-system
// platform, the interface scale of 1.2 and no say for user-wide toolkit preferences.
// Changes the environment, so it runs while the process has no other thread.
toolkitEnvironment prepareToolkit();

// The toolkit's application, given no command line, in the Fusion style, with our
// widgets' accessible interfaces.
QApplication* createToolkitApplication();

class monitorApp : public textSettings {
  public:
    // Loads the settings of $HOME for this identifier and starts watching them.
    explicit monitorApp(const std::string& id);
    monitorApp(const std::string& id, const std::string& settingsPath);

    std::string text(const std::string& key) const override;
    void storeText(const std::string& key, const std::string& value) override;
    settingsStore& settings() { return *store_; }

  private:
    std::unique_ptr<settingsStore> store_;
};

} // namespace zepral
