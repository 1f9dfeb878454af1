// Natives of PenniBrixNote for page templates: a page's template drawn into
// a bitmap, system, user and PDF templates set on one page or many, the
// template name and MD5 of a page, template data files made from pictures,
// a page's template written as a picture and two pages' templates compared.
// The setters hold the note path's FileLock from after their argument line
// to the end, the readers of a note hold it shared. Template names must be plain names (is_plain_style_name): they
// become index keys and, for system templates, file names.
#include <android/log.h>
#include <jni.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_image.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// A picture opened for a setter, closed when the native ends unless the
// engine took it (it closes what it copies and nulls the pointer).
class Picture {
 public:
  Picture() = default;
  // The destructor covers the early returns and exceptions of a setter, where close() is not
  // called by hand.
  ~Picture() { close(); }
  // Copying is ruled out because two owners of one FILE would both call fclose on it.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool open(const std::string& path) {
    // Call this on a Picture that holds nothing: an earlier handle would be overwritten without
    // being closed.
    fp_ = qv_fopen(path, "rb");
    return fp_ != nullptr;
  }
  // This is a reference to the pointer itself, so the engine can null it after closing the file;
  // close() then finds nothing left to do and the file is not closed twice. A Picture that was
  // never opened gives null.
  FILE*& fp() { return fp_; }
  // False when a still open picture cannot be closed.
  bool close() {
    if (fp_ == nullptr) return true;
    const bool ok = fclose(fp_) == 0;
    // The pointer is dropped even when fclose reports an error, because a stream may not be used
    // again after fclose, whatever its result.
    fp_ = nullptr;
    if (!ok) LOG(ERROR) << "fclose error";
    return ok;
  }

 private:
  FILE* fp_ = nullptr;
};

// The name is refused as it stands, not repaired, so what Java passes is exactly what ends up as
// key. The setters call this before they let the engine change the note.
bool plainName(const std::string& key) {
  if (is_plain_style_name(key)) return true;
  LOG(ERROR) << "style name is not a plain name, refused:" << key;
  return false;
}

PagefeatureReadFlag styleFlags(bool name, bool md5) {
  PagefeatureReadFlag flags;
  // Everything is switched off first and the wanted fields on afterwards; the other order would
  // wipe the choice. Fields that were not asked for must not be read from the record.
  flags.set_all(false);
  flags.pagestyle = name;
  flags.pagestylemd5 = md5;
  return flags;
}

// "0" stands for a template without an MD5: "" becomes "0", "ab12" stays as it is. changeStyle
// stores the same "0" for system templates.
std::string md5Or0(const std::string& md5) { return md5.empty() ? "0" : md5; }

// changeUserStyle and changePdfStyle: a picture template on one page.
jboolean setPictureStyle(JNIEnv* env, jobject note, jstring jpath, jstring jpicture, int page, jstring jname,
                         jstring jmd5, bool pdf, bool stored) {
  const char* native = pdf ? "changePdfStyle" : "changeUserStyle";
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log(native, true, pdf ? qvjni::EndLine::kNone : qvjni::EndLine::kPlain);
    struct PdfEnd {
      bool on;
      qvjni::NativeLog& log;
      ~PdfEnd() {
        // This runs on each way out of the native, early returns included, and stays silent for
        // user templates. pdfEnd is declared after log and so is destroyed before it, which keeps
        // elapsedMs usable here.
        if (on) LOG(INFO) << "changePdfStyle.////////// cost time:" << log.elapsedMs();
      }
    } pdfEnd{pdf, log};
    QvCommon* common = get_common_pointer(env, note);
    const std::string path = jstring2str(env, jpath);
    const std::string picture = jstring2str(env, jpicture);
    const std::string name = jstring2str(env, jname);
    // The MD5 is normalized once, up front, so that the key, the log line and the engine call all
    // use the same value.
    const std::string md5 = md5Or0(jstring2str(env, jmd5));
    const std::string key = style_key(name, md5);
    if (pdf) {
      LOG(INFO) << "note_path:" << path << " page_num:" << page << " style_path:" << picture << " style_name:" << name
                << " style_md5:" << md5 << " style_name_md5:" << key;
    } else {
      LOG(INFO) << "note_path:" << path << " style_path:" << picture << " page_num:" << page << " style_name:" << name
                << " style_md5:" << md5 << " style_name_md5:" << key;
    }
    // The null check follows the argument line on purpose of order: a refused call still leaves
    // its arguments in the log.
    if (qvjni::anyNull({jpath, jpicture, jname, jmd5}, native)) return JNI_FALSE;
    // The lookup of the key and the adding of the template below must happen under this one lock;
    // otherwise another writer could add the same key between the two.
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (name.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    if (!plainName(key)) return JNI_FALSE;
    // The picture has to exist even if the note already holds the template and the file is not
    // opened.
    if (!qvjni::pathExists(picture)) {
      LOG(ERROR) << "style_path file not exist";
      return JNI_FALSE;
    }
    // True when the note already has this template's data. For a PDF template the caller can state
    // this with `stored`, which skips the lookup in the note; for a user template `stored` has no
    // effect.
    const bool held = (pdf && stored) || QvfileLoad().check_file_contain_style(path, key);
    Picture source;
    // The picture is opened only when its data is needed. For a held template source.fp() stays
    // null, and `held` tells the engine so.
    if (!held && !source.open(picture)) {
      LOG(ERROR) << (pdf ? "ERROR para fpsss is null" : "ERROR para fp is null");
      return JNI_FALSE;
    }
    QvfileAdd add;
    const int code = pdf ? add.generate_pdfstyle(common, path, page, name, md5, source.fp(), held, 2)
                         : add.generate_userstyle(common, path, page, name, md5, source.fp(), held);
    bool done = code == 0;
    if (!done) LOG(ERROR) << "generate_userstyle error";
    // A user template needs this second step to make the page name it. It runs only after the
    // template data was accepted, so that the page does not point to a template the note lacks.
    // The PDF path makes no such call here.
    if (done && !pdf && !QvfileChange().set_page_style(path, page, name, md5, 0)) {
      LOG(ERROR) << "change pagestyle error";
      done = false;
    }
    // A failed close turns the answer to false, but the steps above have already run and are not
    // undone.
    if (!source.close()) done = false;
    return done ? JNI_TRUE : JNI_FALSE;
  });
}

// The Pdf_Style_Info of each JniPdfStyle of the list; null elements are
// skipped. False for an element of another class.
bool readPdfStyles(JNIEnv* env, jobject list, std::vector<Pdf_Style_Info>& styles) {
  // Returning false from the callback ends the read as failed; the elements collected so far
  // remain in `styles`, so the caller must drop them.
  return qvjni::forEachElement(env, list, "changePdfStyles", [&](jint i, jobject element) {
    if (!env->IsInstanceOf(element, g_jni_pdfstyle_class)) {
      LOG(ERROR) << "pdf_style_list element " << i << " is not a JniPdfStyle";
      return false;
    }
    const auto field = [&](jfieldID id) {
      jstring s = static_cast<jstring>(env->GetObjectField(element, id));
      std::string text = jstring2str(env, s);
      // Each element yields three strings. Their local references are released at once, because
      // they would otherwise pile up until the native returns and a long list could exhaust the
      // JVM's local reference table.
      if (s != nullptr) env->DeleteLocalRef(s);
      return text;
    };
    Pdf_Style_Info style;
    style.name = field(g_jni_pdfstyle_field_stylename);
    style.md5 = field(g_jni_pdfstyle_field_stylemd5);
    style.picture = field(g_jni_pdfstyle_field_stylepath);
    style.page = env->GetIntField(element, g_jni_pdfstyle_field_stylepage);
    styles.push_back(std::move(style));
    return true;
  });
}

// generateStyleDataFile and generateUserStyleDataFile: a template data file
// made from a picture.
jboolean styleDataFile(JNIEnv* env, jstring jsource, jstring jdestination, bool user, bool darken) {
  const char* name = user ? "generate_userstyledata_file" : "generate_styledata_file";
  return qvjni::guarded(env, name, jboolean(JNI_FALSE), [&]() -> jboolean {
    const char* marks = user ? "" : ".//////////";
    LOG(INFO) << name << " Begin" << marks;
    const std::string source = jstring2str(env, jsource);
    const std::string destination = jstring2str(env, jdestination);
    LOG(INFO) << "src_style_path:" << source << "dst_style_path:" << destination;
    // No note is involved here, only two plain file paths, so this check stands in place of a
    // NoteLock.
    if (source.empty() || destination.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    // `darken` reaches only the system variant; for user templates it is ignored.
    const bool done =
        user ? generate_userstyledata_file(source, destination) : generate_styledata_file(source, destination, darken);
    if (!done) {
      LOG(ERROR) << name << " error";
      return JNI_FALSE;
    }
    LOG(INFO) << name << " End" << marks;
    return JNI_TRUE;
  });
}

// PAGESTYLE and PAGESTYLEMD5 of a page for compareStyles.
bool pageStyle(const std::string& path, int page, const char* failText, std::string& name, std::string& md5) {
  Pagefeature record;
  // On failure `name` and `md5` keep their old contents, so they are valid only after true.
  // failText lets the log tell which of the two pages could not be read.
  if (!qvjni::readPage(path, page, styleFlags(true, true), record, failText)) return false;
  name = record.PAGESTYLE;
  md5 = record.PAGESTYLEMD5;
  return true;
}

// The template picture of exportNoteBgStylePng; `result` is what the native
// answers once the picture is written.
bool bgStylePicture(const std::string& path, int page, cv::Mat& picture, bool& result) {
  // The palette flag of the note is needed only at the very end, when a system template's layer is
  // unpacked.
  const int old = qv_image_load::old_palette_flag(path);
  Filefeature file;
  Pagefeature record;
  // The return value and `result` mean different things: false here means that there is no picture
  // to write, while `result` is the native's answer for a picture that does get written.
  if (!qvjni::readFileAndPage(path, page, qvjni::pageWithoutStrokes(), file, record)) return false;
  // The size comes from the page's own orientation and the machine type stored in the note, not
  // from the context or the global MACHINETYPE.
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
  if (size.width <= 0 || size.height <= 0) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  // The canvas starts out white, so each path that draws nothing on it still yields a blank page.
  picture = cv::Mat(size.height, size.width, CV_8UC1, cv::Scalar(255));
  // A page with no layer open still gets its white picture written, but the native answers false:
  // true is returned with `result` false.
  if (record.LAYERSEQ == "nolayer") {
    LOG(INFO) << "current page have no layer open";
    result = false;
    return true;
  }
  result = true;
  // A page whose layers do not include the background layer is a success with a white picture.
  if (!is_bglayer_exists(record.LAYERSEQ)) return true;
  const bool user = starts_with(record.PAGESTYLE, "user_");
  LOG(INFO) << (user ? "bglayer is user style" : "bglayer is system style");
  Layerfeature layer;
  if (QvfileLoad().load_layerfeature(path, layer, record, "BGLAYER") != 0) {
    LOG(ERROR) << "load_layerfeature error";
    return false;
  }
  if (user) {
    // Both pointer and length are tested because the matrix below is built directly on this
    // buffer.
    if (layer.m_compress_layer_data == nullptr || layer.m_compress_layer_len <= 0) {
      LOG(ERROR) << "imdecode error";
      return false;
    }
    // This is only a header of one row over the layer's buffer, with no copy made: 5000 bytes give
    // a 1 by 5000 matrix. It is valid only as long as `layer` lives and keeps its data.
    const cv::Mat bytes(1, layer.m_compress_layer_len, CV_8UC1, layer.m_compress_layer_data);
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    if (decoded.empty()) {
      LOG(ERROR) << "imdecode error";
      return false;
    }
    // An unchanged decode keeps the file's own format, which may be 16 bits deep or have two
    // channels. Such a picture is decoded again as 8-bit, three-channel colour; a picture of 8
    // bits with 1, 3 or 4 channels is kept, alpha included.
    if (decoded.depth() != CV_8U || (decoded.channels() != 1 && decoded.channels() != 3 && decoded.channels() != 4)) {
      decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    // The decoded picture replaces the white canvas and keeps its own size, which need not be the
    // page size.
    picture = decoded;
    return true;
  }
  // A system layer without bitmap data is no error; the page stays white.
  if (layer.LAYERBITMAP > 0) {
    // The layer is unpacked straight into the canvas. A freshly created matrix has no padding
    // between rows, so the buffer is exactly width times height bytes: 100 by 200 gives 20000.
    unsigned char* pixels = picture.data;
    if (layer.get_uncompress_layer_data(pixels, size.width * size.height, old) != 0) {
      LOG(ERROR) << "get_uncompress_layer_data error";
      return false;
    }
  }
  return true;
}

// Name and MD5 of a "name_md5" text, split at its last "_"; a text without
// one is both.
std::pair<std::string, std::string> splitStyle(const std::string& text) {
  // The last "_" is used because names may contain some themselves: "plan_a_9f3c" gives "plan_a"
  // and "9f3c". This works only while the MD5 part has no "_". "plain" gives "plain" twice, and
  // "plan_" gives an empty MD5.
  const size_t cut = text.rfind('_');
  if (cut == std::string::npos) return {text, text};
  return {text.substr(0, cut), text.substr(cut + 1)};
}

// JniPdfStyle(name, md5, null, 0); null strings for the empty record.
jobject pdfStyle(JNIEnv* env, const std::string* name, const std::string* md5) {
  // Pointers are taken instead of references so that a missing value, passed to Java as null,
  // differs from an empty string.
  jstring jname = name != nullptr ? str2jstring(env, *name) : nullptr;
  jstring jmd5 = md5 != nullptr ? str2jstring(env, *md5) : nullptr;
  jobject style = env->NewObject(g_jni_pdfstyle_class, g_jni_pdfstyle_method_init, jname, jmd5, nullptr, 0);
  // fetchPdfStyleList calls this once per entry, so the two strings are released here; the Java
  // object keeps its own references.
  if (jname != nullptr) env->DeleteLocalRef(jname);
  if (jmd5 != nullptr) env->DeleteLocalRef(jmd5);
  return style;
}

// The strings of a java.util.ArrayList of String, in order; a null element
// or one of another class fails the read.
bool readStrings(JNIEnv* env, jobject list, std::vector<std::string>& out, const char* native) {
  return qvjni::forEachElement(env, list, native, [&](jint i, jobject element) {
    // The class is checked before the cast, because string functions of JNI must not be given
    // another kind of object.
    if (!env->IsInstanceOf(element, g_jni_string_class)) {
      LOG(ERROR) << native << ": list element " << i << " is not a String";
      return false;
    }
    out.push_back(jstring2str(env, static_cast<jstring>(element)));
    return true;
  }, true);
}

// A SourceStyleInfo from a JniSourceStyleInfo's four getters; false when
// the element is of another class or a getter fails.
bool readSourceStyle(JNIEnv* env, jobject element, jint i, SourceStyleInfo& style) {
  // The getter IDs belong to JniSourceStyleInfo; calling them on an object of another class is
  // undefined, so this check comes first.
  if (!env->IsInstanceOf(element, g_jni_sourcestyleinfo_class)) {
    LOG(ERROR) << "source_styleinfo element " << i << " is not a JniSourceStyleInfo";
    return false;
  }
  const auto text = [&](jmethodID getter) {
    jstring s = static_cast<jstring>(env->CallObjectMethod(element, getter));
    if (env->ExceptionCheck()) return std::string();
    std::string value = jstring2str(env, s);
    if (s != nullptr) env->DeleteLocalRef(s);
    return value;
  };
  style.source = text(g_jni_sourcestyleinfo_method_get_style_path);
  style.name = text(g_jni_sourcestyleinfo_method_get_style_name);
  style.md5 = text(g_jni_sourcestyleinfo_method_get_style_md5);
  if (env->ExceptionCheck()) return false;
  style.type = env->CallIntMethod(element, g_jni_sourcestyleinfo_method_get_style_type);
  // An int result cannot show that the getter threw, so the pending exception decides.
  return !env->ExceptionCheck();
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(getStyle)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                               jobject bitmap) {
  return qvjni::guarded(env, "getStyle", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("get_page_style");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << page;
    qvjni::LockedBitmap locked(env, bitmap);
    if (bitmap == nullptr) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    Filefeature file;
    Pagefeature record;
    if (!qvjni::readFileAndPage(path, page, qvjni::pageWithoutStrokes(), file, record)) return JNI_FALSE;
    cv::Mat style;
    if (QvfileLoad().get_page_style(path, page, style, record.ORIENTATION, record.ORIENTATION,
                                    file.fetch_machine_type()) != 0 ||
        style.empty()) {
      LOG(ERROR) << "get_page_style failed";
      return JNI_FALSE;
    }
    // The pixels are locked only when the template is ready, so a failed read of the note returns
    // before the bitmap is touched. The scaling below needs the bitmap's width and height and
    // therefore comes after the lock.
    if (!locked.lock()) return JNI_FALSE;
    cv::Mat scaled;
    // The template is stretched to the bitmap without keeping its proportions: 100 by 200 drawn
    // into 100 by 100 loses half its height. INTER_AREA averages source pixels, which keeps thin
    // lines visible when shrinking.
    cv::resize(style, scaled, cv::Size(locked.width(), locked.height()), 0, 0, cv::INTER_AREA);
    return qvjni::writePage(locked, scaled) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changeStyle)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                  jstring jname) {
  return qvjni::guarded(env, "changeStyle", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("changeStyle", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    const std::string name = jstring2str(env, jname);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " style_name:" << name;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty() || name.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    Filefeature filefeature;
    // The record is not used afterwards; loading it makes a note that cannot be read fail before
    // any template work starts.
    if (QvfileLoad().load_filefeature(path, filefeature) != 0) {
      LOG(ERROR) << "load_filefeature fail";
      return JNI_FALSE;
    }
    std::string styleFile;
    // The name selects the template's file here, and a name that gives no file ends the call.
    if (!system_style_file(name, styleFile)) return JNI_FALSE;
    LOG(INFO) << "style_dir:" << styleFile;
    if (!qvjni::pathExists(styleFile)) {
      LOG(ERROR) << "style_dir not exist";
      return JNI_FALSE;
    }
    // MallocBytes owns the template's bytes until the native ends; the engine is only lent the
    // pointer through data.get().
    MallocBytes data;
    uint32_t length = 0;
    if (!read_system_style(styleFile, data, length)) return JNI_FALSE;
    // A system template is looked up by its bare name, while picture templates are looked up by
    // the key made of name and MD5.
    const bool held = QvfileLoad().check_file_contain_style(path, name);
    if (QvfileAdd().generate_systemstyle(path, page, name, data.get(), static_cast<int>(length), held) != 0) {
      LOG(ERROR) << "generate_systemstyle error";
      return JNI_FALSE;
    }
    // The page is switched only after the note has the template data. The "0" is the same value
    // md5Or0 gives for a missing MD5.
    if (!QvfileChange().set_page_style(path, page, name, "0", 0)) {
      LOG(ERROR) << "change pagestyle error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changeUserStyle)(JNIEnv* env, jobject note, jstring jpath, jstring jpicture,
                                                      jint page, jstring jname, jstring jmd5) {
  // `stored` is fixed to false, since a user template is looked up in the note each time.
  return setPictureStyle(env, note, jpath, jpicture, page, jname, jmd5, false, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changePdfStyle)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                     jstring jpicture, jstring jname, jstring jmd5,
                                                     jboolean stored) {
  // This native takes the page before the picture, changeUserStyle the picture before the page;
  // setPictureStyle expects the picture first.
  return setPictureStyle(env, note, jpath, jpicture, page, jname, jmd5, true, stored != 0);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changePdfStyles)(JNIEnv* env, jobject note, jstring jpath, jobject list) {
  return qvjni::guarded(env, "changePdfStyles", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("changePdfStyles", true, qvjni::EndLine::kNone);
    struct End {
      qvjni::NativeLog& log;
      // `end` is declared after `log`, so this line is written on each way out while the timer
      // still exists.
      ~End() { LOG(INFO) << "changePdfStyles.////////// cost time:" << log.elapsedMs(); }
    } end{log};
    QvCommon* common = get_common_pointer(env, note);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (qvjni::anyNull({jpath}, "changePdfStyles")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (list == nullptr) {
      __android_log_print(ANDROID_LOG_ERROR, "KelvoQvNoteLib", "pdf_style_list is null");
      LOG(ERROR) << "pdf_style_list is null";
      return JNI_FALSE;
    }
    std::vector<Pdf_Style_Info> styles;
    if (!readPdfStyles(env, list, styles)) return JNI_FALSE;
    // All names are checked before the engine starts, so one refused name rejects the whole list
    // and no page is changed.
    for (const Pdf_Style_Info& style : styles) {
      // Only the key under test gets "0" for an empty MD5; the list passed on keeps the MD5 as it
      // was read.
      if (!plainName(style_key(style.name, md5Or0(style.md5)))) return JNI_FALSE;
    }
    if (QvfileAdd().generate_pdfstyles(common, path, styles, 2) != 0) {
      LOG(ERROR) << "generate_pdfstyles error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(batchChangeStyle)(JNIEnv* env, jobject note, jstring jpath, jobject jpages,
                                                   jint type, jstring jpicture, jstring jname, jstring jmd5) {
  // The answer is 0 when the work is done or there is none, 1 when the user stopped it and -1 for
  // an error.
  return qvjni::guarded(env, "batchChangeStyle", jint(-1), [&]() -> jint {
    qvjni::NativeLog log("batchChangeStyle");
    QvCommon* common = get_common_pointer(env, note);
    const std::string path = jstring2str(env, jpath);
    const std::string picture = jstring2str(env, jpicture);
    const std::string name = jstring2str(env, jname);
    const std::string md5 = jstring2str(env, jmd5);
    LOG(INFO) << "file_path:" << path << " style_type:" << type << " style_path:" << picture
              << " style_name:" << name << " style_md5:" << md5;
    // The stop flag is cleared before the lock is requested, so a stop that arrives while this
    // call waits for the note is kept. A stop sent before this line is lost. The context may be
    // null here, hence the test.
    if (common != nullptr) common->STOP_BATCH_STYLE.store(false);
    if (qvjni::anyNull({jpath, jpicture, jname, jmd5}, "batchChangeStyle")) return -1;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return -1;
    std::vector<int> listed;
    if (!qvjni::readIntList(env, jpages, listed, "batchChangeStyle")) return -1;
    std::vector<int> pages;
    for (int page : listed) {
      // Page numbers start at 1. Smaller ones are skipped and do not fail the batch: 0, 3, -2, 5
      // leaves 3 and 5.
      if (page < 1) {
        LOG(ERROR) << "pagenum small than 1. throw away current page";
        continue;
      }
      pages.push_back(page);
    }
    // An empty MD5 is an error here and is not replaced by "0" as in setPictureStyle.
    if (path.empty() || name.empty() || md5.empty()) {
      LOG(ERROR) << "filepath | style name | style md5 is empty";
      return -1;
    }
    // The order of the checks shows in the result: with no page left, even an unknown type answers
    // 0, but an empty name has already answered -1.
    if (pages.empty()) {
      LOG(INFO) << "no page need process";
      return 0;
    }
    if (type != 0 && type != 1) {
      LOG(ERROR) << "style type neither 0 nor 1";
      return -1;
    }
    if (!plainName(style_key(name, md5))) return -1;
    const int code = QvfileAdd().generate_style_by_batch(common, path, pages, type, picture, name, md5);
    // Cancelling has its own code so that Java can tell a stop by the user from a failure.
    if (code == QV_ERR_CANCELLED) return 1;
    return code == 0 ? 0 : -1;
  });
}

JNIEXPORT void JNICALL QV_NATIVE(stopbatchChangeStyle)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "stopbatchChangeStyle", [&](QvCommon& common) {
    // This takes no note lock: the running batch holds it to its end, so waiting for it would make
    // the stop come too late.
    common.STOP_BATCH_STYLE.store(true);
    LOG(INFO) << "stopbatchChangeStyle suc.//////////";
  });
}

JNIEXPORT void JNICALL QV_NATIVE(stopAddStyleDataWithList)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "stopAddStyleDataWithList", [&](QvCommon& common) {
    // This flag is separate from STOP_BATCH_STYLE, so stopping one kind of work leaves the other
    // running. addStyleDataWithList clears it at its start.
    common.STOP_ADD_STYLES.store(true);
    LOG(INFO) << "stopAddStyleDataWithList suc.//////////";
  });
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageStyle)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "fetchPageStyle", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("get_pagestyle");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path_string:" << path << " page_num:" << page;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    Pagefeature record;
    // Only the name is requested from the page record, so PAGESTYLEMD5 must not be used here. A
    // page that cannot be read answers null, not an empty name.
    if (!qvjni::readPage(path, page, styleFlags(true, false), record)) return nullptr;
    LOG(INFO) << "style_string name:" << record.PAGESTYLE;
    return str2jstring(env, record.PAGESTYLE);
  });
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageStyleMD5)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "fetchPageStyleMD5", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("get_pagestylemd5", true, qvjni::EndLine::kNone);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path_string:" << path << " page_num:" << page;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    Pagefeature record;
    if (!qvjni::readPage(path, page, styleFlags(false, true), record)) return nullptr;
    // Java gets "0" for a page without a stored MD5, so null is left to mean that the read failed.
    const std::string md5 = md5Or0(record.PAGESTYLEMD5);
    LOG(INFO) << "STYLEMD5:" << md5;
    // The end line is written by hand because the log object is told to write none; it appears
    // only when the read succeeded.
    LOG(INFO) << "get_pagestylemd5 End.////////// cost time:" << log.elapsedMs();
    return str2jstring(env, md5);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateStyleDataFile)(JNIEnv* env, jobject /*note*/, jstring jsource,
                                                            jstring jdestination, jboolean darken) {
  return styleDataFile(env, jsource, jdestination, false, darken != 0);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateUserStyleDataFile)(JNIEnv* env, jobject /*note*/, jstring jsource,
                                                                jstring jdestination) {
  return styleDataFile(env, jsource, jdestination, true, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(exportNoteBgStylePng)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                           jstring jsave) {
  return qvjni::guarded(env, "exportNoteBgStylePng", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("exportNoteBgStylePng");
    const std::string path = jstring2str(env, jpath);
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " save_path:" << save;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    // The directory is made before the note is locked or read, so it may remain behind even when
    // the export fails later.
    if (!ensure_directory_for_file(save)) {
      LOG(ERROR) << "mkdir error";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    cv::Mat picture;
    bool result = false;
    // False means there is nothing to write, so an existing file at `save` is left as it was.
    if (!bgStylePicture(path, page, picture, result)) return JNI_FALSE;
    // A refused or failed write is no picture made.
    if (qv_image_load::write_image(save, picture) != QV_SUCCESS) return JNI_FALSE;
    // The file has been written at this point in either case; false here tells of a page with no
    // layer open.
    return result ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(compareStyles)(JNIEnv* env, jobject /*note*/, jstring jpath, jint first,
                                                    jint second) {
  return qvjni::guarded(env, "compareStyles", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("compareStyles");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " first_page:" << first << " second_page:" << second;
    if (first < 1 || second < 1) {
      LOG(WARNING) << "error param. first_page:" << first << "second_page:" << second;
      return JNI_FALSE;
    }
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    std::string firstName, firstMd5, secondName, secondMd5;
    // A page that cannot be read gives false, the same answer as for different templates; only the
    // log tells them apart.
    if (!pageStyle(path, first, "first_page load_pagefeature error", firstName, firstMd5)) return JNI_FALSE;
    LOG(INFO) << "first_page_style:" << firstName << " firstStyleMd5:" << firstMd5;
    if (!pageStyle(path, second, "second_page load_pagefeature error", secondName, secondMd5)) return JNI_FALSE;
    LOG(INFO) << "second_page_style:" << secondName << " secondStyleMd5:" << secondMd5;
    if (firstName != secondName) {
      LOG(INFO) << "diff style";
      return JNI_FALSE;
    }
    // For names outside "user_" the same name is enough. User templates can share a name and
    // differ in picture, so their MD5s decide: "user_a" with "11" and "user_a" with "22" are
    // different.
    if (starts_with(firstName, "user_")) {
      const bool same = firstMd5 == secondMd5;
      LOG(INFO) << (same ? "same style MD5" : "diff style MD5");
      return same ? JNI_TRUE : JNI_FALSE;
    }
    LOG(INFO) << "same style";
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generatePdfStyleList)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                           jobject jlist) {
  return qvjni::guarded(env, "generatePdfStyleList", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generatePdfStyleList");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (qvjni::anyNull({jpath}, "generatePdfStyleList")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    std::vector<std::string> entries;
    // A null element or one that is not a String fails the whole call, so a partly read list is
    // not stored.
    if (!readStrings(env, jlist, entries, "generatePdfStyleList")) return JNI_FALSE;
    if (entries.empty()) {
      LOG(ERROR) << "list size is 0";
      return JNI_FALSE;
    }
    LOG(INFO) << "pdf style list size:" << entries.size();
    for (const std::string& entry : entries) {
      // Each entry is checked as one text, with no splitting into name and MD5, and the first
      // refused one ends the call before anything is saved.
      if (!plainName(entry)) return JNI_FALSE;
    }
    return QvfileChange().save_pdfstyle_list(path, entries) == 0 ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(fetchPdfStyleList)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchPdfStyleList", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("fetchPdfStyleList");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    // The list is created first so that a null path, a lock not held and a note without PDF
    // templates can all answer with an empty list. Null remains for a failure to build the list.
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr || qvjni::anyNull({jpath}, "fetchPdfStyleList")) return list;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    const std::vector<std::string> stored = QvfileLoad().get_pdfstyle_list(path);
    if (stored.empty()) {
      LOG(WARNING) << "pdfstyle not exist";
      return list;
    }
    for (const std::string& coded : stored) {
      if (coded.empty()) continue;
      // Entries are stored in base64 and must be decoded before the split. A decoded "scan_2_77ab"
      // gives the name "scan_2" and the MD5 "77ab".
      const auto [name, md5] = splitStyle(base64().decode(coded));
      LOG(INFO) << "styleName:" << name << "styleMd5:" << md5;
      // If an element cannot be added, the half-filled list is given up and null returned, so Java
      // does not take it for the full one.
      if (!qvjni::addToList(env, list, pdfStyle(env, &name, &md5))) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setFinalPdfStyle)(JNIEnv* env, jclass /*cls*/, jstring jpath, jstring jname,
                                                       jstring jmd5) {
  return qvjni::guarded(env, "setFinalPdfStyle", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("setFinalPdfStyle");
    const std::string path = jstring2str(env, jpath);
    const std::string name = jstring2str(env, jname);
    const std::string md5 = jstring2str(env, jmd5);
    LOG(INFO) << "file_path:" << path << " pdfstyle_name:" << name << " pdfstyle_md5:" << md5;
    if (qvjni::anyNull({jpath, jname, jmd5}, "setFinalPdfStyle")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    // The bare name is checked here, not a key made of name and MD5.
    if (!lock.held() || !plainName(name)) return JNI_FALSE;
    if (QvfileChange().set_final_pdfstyle(path, name, md5) == -1) {
      LOG(ERROR) << "set_final_pdfstyle error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(fetchFinalPdfStyle)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFinalPdfStyle", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("fetchFinalPdfStyle", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      // An object with null name and MD5 tells Java that no final template is known; the null
      // object further down means that the lock was not held.
      return pdfStyle(env, nullptr, nullptr);
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jobject(nullptr);
    const std::string stored = QvfileLoad().get_final_pdfstyle(path);
    LOG(INFO) << "Finaly pdfstyle_string:" << stored;
    // The text "none" counts the same as an empty one: no final template is set. Without this
    // test, splitStyle would return "none" as both name and MD5.
    if (stored == "none" || stored.empty()) {
      LOG(WARNING) << "pdfstyle_string is empty";
      return pdfStyle(env, nullptr, nullptr);
    }
    const auto [name, md5] = splitStyle(stored);
    return pdfStyle(env, &name, &md5);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(addStyleData)(JNIEnv* env, jclass /*cls*/, jstring jpath, jstring jpicture,
                                                   jint type, jstring jname, jstring jmd5) {
  return qvjni::guarded(env, "addStyleData", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("addStyleData");
    const std::string path = jstring2str(env, jpath);
    const std::string picture = jstring2str(env, jpicture);
    const std::string name = jstring2str(env, jname);
    const std::string md5 = jstring2str(env, jmd5);
    LOG(INFO) << "file_path:" << path << " style_path:" << picture << " style_type:" << type
              << " style_name:" << name << " style_md5:" << md5;
    if (qvjni::anyNull({jpath, jpicture, jname, jmd5}, "addStyleData")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    // Both forms are checked because the name is also passed on by itself, next to the MD5.
    if (!lock.held() || !plainName(name) || !plainName(style_key(name, md5))) return JNI_FALSE;
    // No page number is passed: the call supplies template data to the note and does not choose a
    // page that shows it.
    if (QvfileAdd().add_style_data(path, picture, type, name, md5) != 0) {
      LOG(ERROR) << "add_style_data error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changeStyleUsageType)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint type) {
  return qvjni::guarded(env, "changeStyleUsageType", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("changeStyleUsageType");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " style_usage_type:" << type;
    if (qvjni::anyNull({jpath}, "changeStyleUsageType")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // The type is handed on unchecked by this native; a result of -1 is what counts as failure.
    if (QvfileChange().set_style_usage_type(path, type) == -1) {
      LOG(ERROR) << "set_style_usage_type error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(addStyleDataWithList)(JNIEnv* env, jobject note, jstring jpath, jobject jlist) {
  return qvjni::withContext(env, note, "addStyleDataWithList", jint(-1), [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("add_styles_data");
    // The flag is cleared before the list is read and the lock requested, so a stop sent during
    // either is still seen by the engine.
    common.STOP_ADD_STYLES.store(false);
    const std::string path = jstring2str(env, jpath);
    // The size is fetched for the log alone. The class test guards the call, since the method ID
    // is valid only for a List; a null or foreign object is left to the read below.
    if (jlist != nullptr && env->IsInstanceOf(jlist, g_jni_list_class)) {
      LOG(INFO) << "source_styleinfo_size:" << env->CallIntMethod(jlist, g_jni_list_method_size);
      if (env->ExceptionCheck()) return -1;
    }
    std::vector<SourceStyleInfo> styles;
    // The list is read before the note is locked, because the getters run Java code and other
    // users of the note need not wait for that.
    if (!qvjni::forEachElement(env, jlist, "addStyleDataWithList", [&](jint i, jobject element) {
          SourceStyleInfo style;
          if (!readSourceStyle(env, element, i, style)) return false;
          styles.push_back(std::move(style));
          return true;
        }, true)) {
      return -1;
    }
    if (qvjni::anyNull({jpath}, "addStyleDataWithList")) return -1;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return -1;
    // All names and keys are checked before the first template is added, so a bad one rejects the
    // list as a whole.
    for (const SourceStyleInfo& style : styles) {
      if (!plainName(style.name) || !plainName(style_key(style.name, style.md5))) return -1;
    }
    const int code = QvfileAdd().add_styles_data(&common, path, styles);
    // As in batchChangeStyle, a stop by the user answers 1, apart from the -1 of an error.
    if (code == QV_ERR_CANCELLED) {
      LOG(INFO) << "user cancel";
      return 1;
    }
    if (code != 0) {
      LOG(ERROR) << "add_styles_data error";
      return -1;
    }
    return 0;
  });
}

}  // extern "C"
