// A user-space ALSA mixer for the ALSA library's test: an external control
// plugin ("vantolitest") with the elements of a typical USB headset card:
// "Mic" with a capture volume (-46..0 dB in 1 dB steps) and switch and a
// playback (monitor) volume (-31..0 dB) and switch, and the card's "PCM"
// playback volume. The values live here; the test reads them back.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// One control of the mixer: its ALSA interface, integer or boolean type, value range, current
// value and the dB level at min used by Tlv.
struct SElem {
    const char* name;
    snd_ctl_elem_iface_t iface;
    int type;  // SND_CTL_ELEM_TYPE_INTEGER or _BOOLEAN
    long min, max;
    long value;
    int dbMin;  // centi-dB at min, step 100
};

// The table is the plugin's whole state and is process-global. Values written through ALSA stay
// here, where VantoliTestMixerValue reads them for the test, and a table position is the key ALSA
// is given for that element.
SElem g_elems[] = {
    {"Mic Capture Volume", SND_CTL_ELEM_IFACE_MIXER, SND_CTL_ELEM_TYPE_INTEGER, 0, 46, 23, -4600},
    {"Mic Capture Switch", SND_CTL_ELEM_IFACE_MIXER, SND_CTL_ELEM_TYPE_BOOLEAN, 0, 1, 1, 0},
    {"Mic Playback Volume", SND_CTL_ELEM_IFACE_MIXER, SND_CTL_ELEM_TYPE_INTEGER, 0, 31, 10, -3100},
    {"Mic Playback Switch", SND_CTL_ELEM_IFACE_MIXER, SND_CTL_ELEM_TYPE_BOOLEAN, 0, 1, 0, 0},
    {"PCM Playback Volume", SND_CTL_ELEM_IFACE_MIXER, SND_CTL_ELEM_TYPE_INTEGER, 0, 100, 70, -10000},
};
constexpr int kCount = sizeof g_elems / sizeof g_elems[0];

// Owns the snd_ctl_ext_t that ALSA works on and a pipe whose read end serves as the poll
// descriptor. Nothing in this file writes to the pipe.
struct SPlugin {
    snd_ctl_ext_t ext{};
    int pipe[2] = {-1, -1};
};

// Frees the SPlugin reached through private_data together with both pipe ends. ALSA calls it on
// close, and the entry point calls it after a failed create.
void Close(snd_ctl_ext_t* ext)
{
    auto* p = static_cast<SPlugin*>(ext->private_data);
    ::close(p->pipe[0]);
    ::close(p->pipe[1]);
    delete p;
}

int Count(snd_ctl_ext_t*) { return kCount; }

// Ids are listed in table order, and an offset past the end gives -EINVAL.
int List(snd_ctl_ext_t*, unsigned int offset, snd_ctl_elem_id_t* id)
{
    if (offset >= static_cast<unsigned>(kCount))
        return -EINVAL;
    snd_ctl_elem_id_set_interface(id, g_elems[offset].iface);
    snd_ctl_elem_id_set_name(id, g_elems[offset].name);
    return 0;
}

// Lookup uses the name alone, ignoring the id's interface and index; an unknown name gives
// SND_CTL_EXT_KEY_NOT_FOUND.
snd_ctl_ext_key_t Find(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id)
{
    const char* name = snd_ctl_elem_id_get_name(id);
    for (int i = 0; i < kCount; ++i)
        if (std::strcmp(name, g_elems[i].name) == 0)
            return static_cast<snd_ctl_ext_key_t>(i);
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

// Every element is read-write with one channel. Integer elements also announce a TLV read served
// through a callback, which is how a client reaches the dB scale Tlv builds.
int Attribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned int* acc, unsigned int* count)
{
    const SElem& e = g_elems[key];
    *type = e.type;
    *acc = SND_CTL_EXT_ACCESS_READWRITE;
    if (e.type == SND_CTL_ELEM_TYPE_INTEGER)
        *acc |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
    *count = 1;
    return 0;
}

// A step of 0 puts no step restriction on values between min and max.
int IntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* min, long* max, long* step)
{
    *min = g_elems[key].min;
    *max = g_elems[key].max;
    *step = 0;
    return 0;
}

int Read(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value)
{
    *value = g_elems[key].value;
    return 0;
}

// Writes out of range are clamped, so 60 into "Mic Capture Volume" stores 46. The return is 1 when
// the stored value changed and 0 when it did not.
int Write(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value)
{
    SElem& e = g_elems[key];
    const long v = *value < e.min ? e.min : *value > e.max ? e.max : *value;
    const int changed = v != e.value;
    e.value = v;
    return changed;
}

// -EAGAIN means no event is waiting.
int ReadEvent(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned int*) { return -EAGAIN; }

// A dB scale: min in centi-dB, 1 dB per step.
int Tlv(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int op, unsigned int, unsigned int* tlv, unsigned int size)
{
    // Only reads (op 0) into a buffer of at least 16 bytes are served. The answer is four words:
    // the type, a payload length of 8 bytes, the min level and the step of 100 centi-dB.
    if (op != 0 || size < 16)
        return -ENXIO;
    tlv[0] = SND_CTL_TLVT_DB_SCALE;
    tlv[1] = 8;
    // For "Mic Capture Volume" at its starting raw 23 this gives -4600 + 23 × 100 = -2300, the
    // -23.00 the library test reads. The negative level travels as the bit pattern of an unsigned
    // word.
    tlv[2] = static_cast<unsigned int>(g_elems[key].dbMin);
    tlv[3] = 100;
    return 16;
}

// Built once by a lambda, so every callback not assigned here stays null.
const snd_ctl_ext_callback_t kCallbacks = [] {
    snd_ctl_ext_callback_t c{};
    c.close = Close;
    c.elem_count = Count;
    c.elem_list = List;
    c.find_elem = Find;
    c.get_attribute = Attribute;
    c.get_integer_info = IntegerInfo;
    c.read_integer = Read;
    c.write_integer = Write;
    c.read_event = ReadEvent;
    return c;
}();

}  // namespace

extern "C" {

// Exported so the test can read an element's current value by name from the table ALSA writes to
// in this process; an unknown name gives -1000.
__attribute__((visibility("default"))) long VantoliTestMixerValue(const char* name)
{
    for (const SElem& e : g_elems)
        if (std::strcmp(name, e.name) == 0)
            return e.value;
    return -1000;
}

// The open function that ALSA resolves through the ctl_type entry of the configuration. It fills
// the ext structure, registers it and hands the handle back through handlep.
__attribute__((visibility("default"))) SND_CTL_PLUGIN_DEFINE_FUNC(vantolitest)
{
    (void)root;
    (void)conf;
    auto* p = new SPlugin;
    // When the pipe cannot be made, the SPlugin is freed here and the failure returns as a
    // negative errno.
    if (::pipe(p->pipe) != 0) {
        delete p;
        return -errno;
    }
    p->ext.version = SND_CTL_EXT_VERSION;
    p->ext.card_idx = 0;
    std::strcpy(p->ext.id, "vantolitest");
    std::strcpy(p->ext.driver, "vantolitest");
    std::strcpy(p->ext.name, "Test headset");
    std::strcpy(p->ext.longname, "Vantoli test headset mixer");
    std::strcpy(p->ext.mixername, "Vantoli test");
    p->ext.poll_fd = p->pipe[0];
    p->ext.callback = &kCallbacks;
    p->ext.private_data = p;
    p->ext.tlv.c = Tlv;
    // When registration fails, Close frees the pipe and the SPlugin before the error is returned.
    const int err = snd_ctl_ext_create(&p->ext, name, mode);
    if (err < 0) {
        Close(&p->ext);
        return err;
    }
    *handlep = p->ext.handle;
    return 0;
}
// Exports the versioned symbol that ALSA looks up in the loaded library.
__attribute__((visibility("default"))) SND_CTL_PLUGIN_SYMBOL(vantolitest)

}  // extern "C"
