#pragma once

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Result.h"

#include <memory>
#include <string>

namespace vyra {

// Loads the code of a resource bundle: its shared library, opened once per process and never unloaded (its
// classes' objects may outlive any page that used them), and the class factory of its entry point.
class BundleLoader {
public:
    static constexpr const char* kErrorDomain = "vyra.BundleLoader";
    enum ErrorCode : int64_t {
        kErrorNoExecutable = 1, // the info names no library, or the file is missing
        kErrorLoadFailed = 2, // the library would not load (the details' description says why)
        kErrorNoEntryPoint = 3, // the library exports no class factory
        kErrorNoPrincipalClass = 4, // the info names no principal class, or the factory lacks it
    };

    // The bundle's class factory, loading its library on the first call. A failure is not remembered: a later
    // call tries again.
    static Result<const BundleClassFactory*> load(const ResourceBundle& bundle);
    // Whether the bundle's library has been loaded by this loader.
    static bool isLoaded(const ResourceBundle& bundle);
    // A new instance of the bundle's principal class, loading the library when needed.
    static Result<std::shared_ptr<Object>> createPrincipalObject(const ResourceBundle& bundle);
};

}
