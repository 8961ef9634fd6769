#include "PlotPng.h"

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

namespace {

// Releases a COM interface at the end of its scope.
template <class T>
class CComRef
{
public:
    CComRef() = default;
    CComRef(const CComRef&) = delete;
    CComRef& operator=(const CComRef&) = delete;
    ~CComRef()
    {
        if (m_p != nullptr)
            m_p->Release();
    }
    T** Out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// COM for this thread for the length of one export. A thread that already joined another
// apartment (RPC_E_CHANGED_MODE) can use WIC as it is, and must not be uninitialised here.
class CComScope
{
public:
    CComScope() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
    ~CComScope()
    {
        if (SUCCEEDED(m_hr))
            ::CoUninitialize();
    }
    bool Usable() const { return SUCCEEDED(m_hr) || m_hr == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_hr;
};

std::wstring Failed(const wchar_t* what, HRESULT hr)
{
    wchar_t text[96];
    wsprintfW(text, L"%ls failed (0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

// Encodes 24-bit BGR rows into stream; an empty text means success.
std::wstring EncodeInto(IStream* pStream, uint32_t width, uint32_t height, std::vector<BYTE>& bgr)
{
    CComRef<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Out()));
    if (FAILED(hr))
        return Failed(L"the imaging component", hr);
    CComRef<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())))
        return Failed(L"the PNG encoder", hr);
    if (FAILED(hr = encoder->Initialize(pStream, WICBitmapEncoderNoCache)))
        return Failed(L"starting the PNG", hr);
    CComRef<IWICBitmapFrameEncode> frame;
    if (FAILED(hr = encoder->CreateNewFrame(frame.Out(), nullptr)) || FAILED(hr = frame->Initialize(nullptr)) ||
        FAILED(hr = frame->SetSize(width, height)))
        return Failed(L"the PNG's frame", hr);
    // The encoder may answer with another format it prefers; the rows are only BGR.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(hr = frame->SetPixelFormat(&format)))
        return Failed(L"the PNG's pixel format", hr);
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return L"the PNG encoder does not take 24-bit pixels";
    const UINT cbStride = width * 3;
    if (FAILED(hr = frame->WritePixels(height, cbStride, static_cast<UINT>(bgr.size()), bgr.data())) ||
        FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit()))
        return Failed(L"writing the PNG", hr);
    return std::wstring();
}

}   // namespace

std::string PlotEncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, std::wstring* pError)
{
    std::wstring strError;
    std::string out;
    // The stride is a UINT of width * 3 and the buffer's size a UINT too.
    if (width == 0 || height == 0 || width > 0x10000 || height > 0x10000 ||
        rgb.size() != static_cast<size_t>(width) * height * 3)
        strError = L"the image has no size or its pixels do not match it";
    else
    {
        std::vector<BYTE> bgr(rgb.size());
        for (size_t i = 0; i < rgb.size(); i += 3)
        {
            bgr[i] = rgb[i + 2];
            bgr[i + 1] = rgb[i + 1];
            bgr[i + 2] = rgb[i];
        }
        CComScope com;
        CComRef<IStream> stream;
        HRESULT hr = S_OK;
        if (!com.Usable())
            strError = L"COM could not start on this thread";
        else if (FAILED(hr = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out())))
            strError = Failed(L"a memory stream", hr);
        else if ((strError = EncodeInto(stream.Get(), width, height, bgr)).empty())
        {
            // The stream owns its memory (fDeleteOnRelease), and its size is what was written.
            HGLOBAL hMem = nullptr;
            STATSTG stat = {};
            if (FAILED(hr = ::GetHGlobalFromStream(stream.Get(), &hMem)) ||
                FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME)))
                strError = Failed(L"reading the PNG back", hr);
            else if (const void* p = ::GlobalLock(hMem))
            {
                out.assign(static_cast<const char*>(p), static_cast<size_t>(stat.cbSize.QuadPart));
                ::GlobalUnlock(hMem);
            }
            else
                strError = L"reading the PNG back failed";
        }
    }
    if (pError != nullptr)
        *pError = strError;
    return out;
}
