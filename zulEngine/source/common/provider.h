// The one installed object of an upward interface, or its no-op default while
// none is (a library test, or a program that leaves the part above out).
// Each interface keeps its provider in a function-local static, so a bind or
// a registration that runs during static initialisation finds it built.
//
// Usage:
//   ZUL_PROVIDER(zulVideoRHI, zulVideoRHINone, zulPlatform::VideoRHI, zulPlatform::Install, zulInstalled)
#pragma once

template <class Interface, class None> struct zulProvider
{
    Interface* installed = nullptr;
    None none;

    Interface& Get() { return installed ? *installed : none; }
};

template <class Interface, class None> zulProvider<Interface, None>& zulProviderOf()
{
    static zulProvider<Interface, None> provider;
    return provider;
}

// The object a bind installed, or null: what the start-up wiring's test
// reads. Each interface's source defines its own.
template <class Interface> Interface* zulInstalled();

// Defines an interface's accessor, its Install and its Installed on the
// interface's one provider: where the interface's functions are defined,
// with the names its header declares them by.
//   ZUL_PROVIDER(zulVideoRHI, zulVideoRHINone, zulPlatform::VideoRHI, zulPlatform::Install, zulInstalled)
#define ZUL_PROVIDER(Interface, None, Accessor, InstallFunction, InstalledFunction)                          \
    Interface& Accessor()                                                                                    \
    {                                                                                                        \
        return zulProviderOf<Interface, None>().Get();                                                       \
    }                                                                                                        \
    void InstallFunction(Interface* object)                                                                  \
    {                                                                                                        \
        zulProviderOf<Interface, None>().installed = object;                                                 \
    }                                                                                                        \
    template <> Interface* InstalledFunction<Interface>()                                                    \
    {                                                                                                        \
        return zulProviderOf<Interface, None>().installed;                                                   \
    }
