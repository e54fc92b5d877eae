/*
 * Implements the toolkit's platform on Qt: window hosts, posting to the UI thread, the event loop,
 * screens, fonts, clipboard, tray icons, translated file dialogs and application-wide key and
 * mouse capture. The constructor registers the object as the current platform and installs Qt's
 * image decoder, picture file reader and file dialog; the destructor removes them only if this
 * object is still the registered platform. Key and mouse capture are event filters on the
 * application object, so they see events for every window before the windows do.
 */
#include "ui/qt/QtPlatform.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "ui/FileDialog.h"
#include "ui/ImageCache.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/WindowWnd.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtPictureFileReader.h"
#include "ui/qt/QtRenderContext.h"
#include "ui/qt/QtWindowHost.h"

#include <QApplication>
#include <QFontMetrics>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QScreen>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace {
// Owns a tray icon and turns its activations into a posted message to the window, with the
// button-up message in lParam.
class CQtTrayIcon : public ITrayIconHost {
public:
    CQtTrayIcon(CWindowWnd* window, UINT msg, const QIcon& icon, const QString& tip) : m_icon(new QSystemTrayIcon(icon))
    {
        m_icon->setToolTip(tip);
        // A click becomes WM_LBUTTONUP and the context request becomes WM_RBUTTONUP; every other
        // activation reason (double click, middle click) posts nothing.
        QObject::connect(m_icon, &QSystemTrayIcon::activated, m_icon, [window, msg](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger)
                window->PostMessage(msg, 0, WM_LBUTTONUP);
            else if (r == QSystemTrayIcon::Context)
                window->PostMessage(msg, 0, WM_RBUTTONUP);
        });
        m_icon->show();
    }
    // The QPointer is null if the icon was already deleted elsewhere, so it is neither hidden nor
    // deleted twice.
    ~CQtTrayIcon() override
    {
        if (m_icon) {
            m_icon->hide();
            delete m_icon;
        }
    }
    void SetToolTip(const std::wstring& text) override
    {
        if (m_icon)
            m_icon->setToolTip(QString::fromStdWString(text));
    }
    bool IsShown() const override { return m_icon && m_icon->isVisible(); }

private:
    QPointer<QSystemTrayIcon> m_icon;
};

// Sees key events before any window of the program does.
class CKeyCaptureFilter : public QObject {
public:
    CKeyCaptureFilter(IUiPlatform::KeyCaptureFn onKey, IUiPlatform::KeyClaimFn wantsKey)
        : m_onKey(std::move(onKey)), m_wantsKey(std::move(wantsKey))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        (void)watched;
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // X11 and Wayland key codes are the kernel's plus 8.
        const quint32 native = key->nativeScanCode();
        // Subtracting 8 must give a value that fits in uint16_t: native 8 becomes key 0 and native
        // 0xFFFF + 8 becomes 0xFFFF; anything outside is passed on untouched.
        if (native < 8 || native > 0xFFFF + 8)
            return false;
        const auto linuxKey = static_cast<uint16_t>(native - 8);
        if (type == QEvent::ShortcutOverride) {
            // Claim the key so that no shortcut eats it; the press follows.
            if (m_wantsKey && m_wantsKey(linuxKey)) {
                event->accept();
                return true;
            }
            return false;
        }
        const bool alt = (key->modifiers() & Qt::AltModifier) != 0;
        // The callback's result decides whether the event is swallowed; without a callback the
        // event always goes on.
        return m_onKey && m_onKey(linuxKey, type == QEvent::KeyPress, alt);
    }

private:
    IUiPlatform::KeyCaptureFn m_onKey;
    IUiPlatform::KeyClaimFn m_wantsKey;
};

// Sees mouse buttons and the wheel on the program's windows and reports
// them as Windows mouse messages; the events go on unchanged.
class CMouseCaptureFilter : public QObject {
public:
    explicit CMouseCaptureFilter(IUiPlatform::MouseCaptureFn onMouse) : m_onMouse(std::move(onMouse)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once per event: on the top-level widget that hosts a window, not
        // again on its native window or while it propagates.
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        const auto type = event->type();
        if (type == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint d = wheel->angleDelta();
            // When both axes turn, the vertical one wins and the horizontal turn is dropped.
            const bool vertical = d.y() != 0;
            const int turn = vertical ? d.y() : d.x();
            if (turn != 0) {
                const QPoint at = wheel->globalPosition().toPoint();
                // The turn is packed into the high 16 bits as a signed 16-bit value: a turn of
                // -120 becomes 0xFF88, shifted to 0xFF880000, with the low word zero.
                m_onMouse(vertical ? 0x020A : 0x020E, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(turn))) << 16,
                          {at.x(), at.y()});
            }
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A double click counts as a press, so the callback sees it as a second button-down.
        const bool down = type != QEvent::MouseButtonRelease;
        uint32_t message = 0, data = 0;
        switch (mouse->button()) {
        case Qt::LeftButton: message = down ? 0x0201 : 0x0202; break;
        case Qt::RightButton: message = down ? 0x0204 : 0x0205; break;
        case Qt::MiddleButton: message = down ? 0x0207 : 0x0208; break;
        // Back and forward share one message pair and differ only in the high word of the data, 1
        // for back and 2 for forward.
        case Qt::BackButton: message = down ? 0x020B : 0x020C; data = 1u << 16; break;
        case Qt::ForwardButton: message = down ? 0x020B : 0x020C; data = 2u << 16; break;
        default: return false;
        }
        const QPoint at = mouse->globalPosition().toPoint();
        m_onMouse(message, data, {at.x(), at.y()});
        return false;
    }

private:
    IUiPlatform::MouseCaptureFn m_onMouse;
};
}

CQtPlatform::CQtPlatform()
{
    SetUiPlatform(this);
    CImageCache::SetDecoder(&QtDecodeImage);
    SetPictureFileReader(&QtReadPictureFile);
    // The dialog runs modally; if it is rejected or nothing is selected, the result is false and
    // path is left unchanged; otherwise only the first selected file is returned.
    SetFileDialogFunction([](const TFileDialogRequest& req, std::wstring& path) {
        const std::unique_ptr<QFileDialog> dlg = MakeFileDialog(req);
        if (dlg->exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty())
            return false;
        path = dlg->selectedFiles().first().toStdWString();
        return true;
    });
}

namespace {
// The program's language names and the locales Qt names its translations by.
QString LocaleOf(const std::wstring& language)
{
    // Two language codes map to Chinese locales; any other code passes through unchanged, so "de"
    // stays "de".
    if (language == L"cn")
        return QStringLiteral("zh_CN");
    if (language == L"tc")
        return QStringLiteral("zh_TW");
    return QString::fromStdWString(language);
}

QString UserFolder(EFileFolder folder)
{
    // Any folder other than Pictures resolves to the Documents location.
    const QString path = QStandardPaths::writableLocation(
        folder == EFileFolder::Pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
    // Not every home has the folder; then the home itself, never the working folder.
    return !path.isEmpty() && QDir(path).exists() ? path : QDir::homePath();
}
}  // namespace

// One translator serves the whole process, parented to the application object. A repeat call with
// the same locale only reports whether something was loaded. A new locale first removes the old
// translation, so a failed load or an English locale leaves Qt untranslated rather than in the
// previous language.
bool CQtPlatform::UseQtTranslation(const std::wstring& language)
{
    static QTranslator* translator = nullptr;
    static QString loaded;
    const QString locale = LocaleOf(language);
    if (translator && loaded == locale)
        return !translator->isEmpty();
    if (!translator)
        translator = new QTranslator(QCoreApplication::instance());
    QCoreApplication::removeTranslator(translator);
    loaded = locale;
    if (locale.isEmpty() || locale.startsWith(QStringLiteral("en")))
        return false;
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        DebugTraceF("ui: no Qt translation for %s", locale.toUtf8().constData());
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

std::unique_ptr<QFileDialog> CQtPlatform::MakeFileDialog(const TFileDialogRequest& req)
{
    // The dialog's own buttons and labels speak the program's language.
    const std::wstring language = CResourceManager::Instance().GetLanguage();
    UseQtTranslation(language);
    QStringList filters;
    // Each parsed filter becomes one Qt name filter; joined with ";;", they form the single filter
    // string QFileDialog takes.
    for (const TFileFilter& f : ParseFileFilter(req.filter))
        filters << QString::fromStdWString(FileFilterLabel(f));
    const QString folder = UserFolder(req.folder);
    auto dlg = std::make_unique<QFileDialog>(nullptr, QString::fromStdWString(req.title), folder,
        filters.join(QStringLiteral(";;")));
    if (!language.empty())
        dlg->setLocale(QLocale(LocaleOf(language)));
    dlg->setAcceptMode(req.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg->setFileMode(req.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg->setDefaultSuffix(QString::fromStdWString(req.defaultExtension));
    const QString name = QString::fromStdWString(req.initialName);
    // An initial name containing '*' is a pattern, not a file, so nothing is preselected;
    // otherwise the name is placed inside the starting folder.
    if (!name.isEmpty() && !name.contains(QLatin1Char('*')))
        dlg->selectFile(QDir(folder).filePath(name));
    return dlg;
}

// Returns the platform theme it set, or an empty string when it left the environment alone: a
// theme the user already chose, or a missing desktop name or session bus. Qt reads this variable
// when the application object starts, so the call only takes effect before that.
std::string CQtPlatform::PrepareDesktopIntegration()
{
    // The user's own choice of theme wins; outside a desktop session there is no portal.
    const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if ((theme && *theme) || !desktop || !*desktop || !bus || !*bus)
        return {};
    // Qt's portal theme keeps the desktop's own theme for everything else and
    // falls back to Qt's dialog where the desktop has no portal.
    ::setenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal", 1);
    return "xdgdesktopportal";
}

CQtPlatform::~CQtPlatform()
{
    // The capture filters are removed first, while the application object they were installed on
    // may still exist.
    SetKeyCapture({}, {});
    SetMouseCapture({});
    if (GetUiPlatform() == this) {
        SetUiPlatform(nullptr);
        CImageCache::SetDecoder(nullptr);
        SetPictureFileReader(nullptr);
    }
}

std::unique_ptr<IWindowHost> CQtPlatform::CreateWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle)
{
    return std::make_unique<CQtWindowHost>(window, parent, style, exStyle);
}

bool CQtPlatform::IsUiThread() const
{
    // The UI thread is the thread this object belongs to, the one that created it.
    return QThread::currentThread() == thread();
}

void CQtPlatform::PostToUiThread(std::function<void()> fn)
{
    // Queued to this object's thread, so fn runs later from the event loop, even when posted from
    // the UI thread itself.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

UiRect CQtPlatform::GetWorkArea() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen, a fixed 1024x768 area at the origin stands in.
    if (!s)
        return {0, 0, 1024, 768};
    return ToUiRect(s->availableGeometry());
}

UiRect CQtPlatform::GetWorkAreaAt(UiPoint pt) const
{
    // Uses the screen under the point, else the primary screen, else the fixed fallback of
    // GetWorkArea.
    QScreen* s = QGuiApplication::screenAt(QPoint(pt.x, pt.y));
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? ToUiRect(s->availableGeometry()) : GetWorkArea();
}

bool CQtPlatform::AddFontFile(const std::wstring& path)
{
    std::string bytes;
    // The bytes are read through the program's own file layer and handed to Qt as data; Qt never
    // opens the path itself.
    if (!ReadWholeFile(path, bytes)) {
        DebugTraceF("ui: font file not found: %s", ToUtf8(path).c_str());
        return false;
    }
    int id = QFontDatabase::addApplicationFontFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // A negative id means Qt could not use the data as a font.
    if (id < 0) {
        DebugTraceF("ui: font file not usable: %s", ToUtf8(path).c_str());
        return false;
    }
    return true;
}

int CQtPlatform::RunMessageLoop()
{
    return QCoreApplication::exec();
}

void CQtPlatform::QuitMessageLoop(int code)
{
    // Queued, like a posted WM_QUIT: handlers running now finish first.
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

std::wstring CQtPlatform::GetClipboardText() const
{
    QClipboard* cb = QGuiApplication::clipboard();
    return cb ? cb->text().toStdWString() : std::wstring();
}

void CQtPlatform::SetClipboardText(const std::wstring& text)
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(QString::fromStdWString(text));
}

std::unique_ptr<ITrayIconHost> CQtPlatform::CreateTrayIcon(CWindowWnd* window, UINT callbackMsg, const std::wstring& iconFile,
    const std::wstring& toolTip)
{
    // Null when there is no window to notify or the desktop has no system tray.
    if (!window || !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<CQtTrayIcon>(window, callbackMsg, QIcon(QString::fromStdWString(iconFile)), QString::fromStdWString(toolTip));
}

int CQtPlatform::LoadPrivateFonts(const std::wstring& folder, const std::vector<std::wstring>& files)
{
    // Backslashes in each relative name become slashes and a slash is added after the folder:
    // "fonts" and "sub\\a.ttf" give "fonts/sub/a.ttf". Files that fail are traced and skipped; the
    // count of loaded ones is returned.
    int loaded = 0;
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'/')
        base += L'/';
    for (const auto& f : files) {
        std::wstring rel = f;
        for (auto& c : rel)
            if (c == L'\\')
                c = L'/';
        if (AddFontFile(base + rel))
            ++loaded;
    }
    return loaded;
}

bool CQtPlatform::SaveWindowToPng(CWindowWnd* window, const std::wstring& path)
{
    CPaintManagerUI* pm = window ? window->GetPaintManager() : nullptr;
    if (!pm)
        return false;
    UiSize size = pm->GetClientSize();
    if (size.cx <= 0 || size.cy <= 0)
        return false;
    // The window is painted off screen through the same Paint path onto white, so translucent
    // parts come out over white.
    QImage image(size.cx, size.cy, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        CQtPaintCache cache;  // painted as the window paints
        CQtRenderContext ctx(p, &cache);
        pm->Paint(ctx, {0, 0, size.cx, size.cy});
    }
    return image.save(QString::fromStdWString(path), "PNG");
}

int CQtPlatform::PaintCount(CWindowWnd* window)
{
    // Returns 0 when the window has no Qt host or the host has no widget.
    auto* host = window ? dynamic_cast<CQtWindowHost*>(window->Host()) : nullptr;
    return host && host->Widget() ? host->Widget()->PaintCount() : 0;
}

namespace {
// Stored atomically so it can be set and read from any thread; this file only stores it and hands
// it back.
std::atomic<int> g_screenDpiOverride{0};
}

void CQtPlatform::SetScreenDpiOverride(int dpi) { g_screenDpiOverride = dpi; }
int CQtPlatform::ScreenDpiOverride() { return g_screenDpiOverride; }

UiSize CQtPlatform::MeasureText(const std::wstring& text, const TFontInfo& font) const
{
    QFontMetrics fm(CQtRenderContext::ToQFont(font));
    // The width is the advance of the whole string and the height is the font's line height, with
    // no wrapping applied.
    return {fm.horizontalAdvance(QString::fromStdWString(text)), fm.height()};
}

bool CQtPlatform::HasSystemTray() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

UiSize CQtPlatform::GetPrimaryScreenSize() const
{
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {1024, 768};
    // Full screen geometry, unlike GetWorkArea, which leaves out panels and docks.
    const QRect r = s->geometry();
    return {r.width(), r.height()};
}

UiPoint CQtPlatform::GetCursorPos() const
{
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
}

bool CQtPlatform::HasFontFamily(const std::wstring& family) const
{
    return QFontDatabase::hasFamily(QString::fromStdWString(family));
}

bool CQtPlatform::SetKeyCapture(KeyCaptureFn onKey, KeyClaimFn wantsKey)
{
    auto* app = QCoreApplication::instance();
    // Any earlier filter is always removed first, so at most one key filter is ever installed.
    if (m_keyFilter) {
        if (app)
            app->removeEventFilter(m_keyFilter.get());
        m_keyFilter.reset();
    }
    // Two empty callbacks only uninstall capture, which succeeds even without an application
    // object.
    if (!onKey && !wantsKey)
        return true;
    // Installing needs an application object; without one the call fails and no capture is left.
    if (!app)
        return false;
    m_keyFilter = std::make_unique<CKeyCaptureFilter>(std::move(onKey), std::move(wantsKey));
    app->installEventFilter(m_keyFilter.get());
    return true;
}

bool CQtPlatform::SetMouseCapture(MouseCaptureFn onMouse)
{
    auto* app = QCoreApplication::instance();
    // Works like SetKeyCapture: the old filter is dropped first, an empty callback only
    // uninstalls, and installing fails without an application object.
    if (m_mouseFilter) {
        if (app)
            app->removeEventFilter(m_mouseFilter.get());
        m_mouseFilter.reset();
    }
    if (!onMouse)
        return true;
    if (!app)
        return false;
    m_mouseFilter = std::make_unique<CMouseCaptureFilter>(std::move(onMouse));
    app->installEventFilter(m_mouseFilter.get());
    return true;
}
