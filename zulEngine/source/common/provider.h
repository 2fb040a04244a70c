// The one installed object of an upward interface, or its no-op default while
// none is (a library test, or a program that leaves the part above out).
// Each interface keeps its provider in a function-local static, so a bind or
// a registration that runs during static initialisation finds it built.
//
// Usage:
//   zulVideoRHI& zulPlatform::VideoRHI() { return zulProviderOf<zulVideoRHI, zulVideoRHINone>().Get(); }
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
