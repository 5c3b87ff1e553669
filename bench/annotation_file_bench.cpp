// Writing and reading an annotation file, against reading the same bytes into memory.
//
//   RawRead/<records>/<images>        open, read the whole file into memory, close: the baseline
//   Format/<records>/<images>         the document's annotation text, built in memory
//   Write/<records>/<images>          the program's Save: text built and written atomically
//   Read/<records>/<images>           the program's open of the file on a fresh document: the
//                                     file read, the sequence directory listed, every record
//                                     built
//   ListSequence/<records>/<images>   the listing of the sequence directory alone, which the
//                                     reader does first (its share of Read)
//   Parse/<records>/<images>          Read without the listing: the file read and every record
//                                     built into a document whose sequence is listed already
//   RawList/<records>/<images>        opendir/readdir over the sequence directory and nothing
//                                     else: what the system itself charges for a listing, the
//                                     least ListSequence can cost
//   PersonList/<reversed>             a person list of 100,000 entries read in sorted order or
//                                     the reverse (x_sorted: reversed over sorted)
//
// Records factor 1 is 2 segmentation layers holding 1,000 objects together (500 each) of 3
// contours of 40 points, with a fingertip record per object, and 2 gesture layers holding
// 10,000 events together; factor 10 has ten times as many of each. The image list is 20,000
// images times the images factor: empty files in a temporary directory, since the reader lists
// the sequence directory and resolves every image name against it.
//
// Counters: bytes (file size), x_raw_read (mean time of the benchmark over the mean raw read of
// the same file, one raw read timed right after each iteration) and, for records or images
// factor 10, growth (mean time over that of the factor-1 run of the same benchmark in this
// process; about 10 when the work is linear, less while fixed costs weigh in). The _cpu
// counters are the same ratios of the thread's processor time, which other work on a shared machine
// does not inflate (but which leaves out waiting for the disk, part of Write).
//
// Reading, as held to 20 times (and at best 10 times) the raw read, is Parse: the file read and
// turned into records. The listing that Read adds is a cost of the sequence, not of the file:
// it is the same for a file of no records (growth about 1 at ten times the records), the same
// again when the sequence is opened by one of its images without any annotation file, and
// grows with the directory alone. RawList shows that the system by itself charges about 40
// times the raw read of this 2 MB file for reading a directory of 20,000 entries: more than
// the whole allowance, so Read held to it would measure the file system rather than the reader.
// Read is reported beside Parse all the same, with ListSequence as its share.
//
// Run with
//   build/bench/tavlo_bench_annotation_file --benchmark_counters_tabular=true
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>

#include "annotation/AnnotationFile.h"
#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "platform/Prompter.h"
#include "segmentation/SegRecords.h"

namespace {

using namespace tavlo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 20000;
constexpr int kObjects = 1000;
constexpr int kContours = 3;
constexpr int kPoints = 40;
constexpr int kEvents = 10000;

// A sequence directory of empty image files, removed at exit.
struct Sequence {
    explicit Sequence(int images) {
        dir = fs::temp_directory_path() / ("tavlo-annotation-bench-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(images));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (int i = 0; i < images; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "img%06d.pgm", i);
            std::FILE* file = std::fopen((dir / name).c_str(), "wb");
            if (file != nullptr) {
                std::fclose(file);
            }
        }
    }
    ~Sequence() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

Sequence& SequenceOf(int images) {
    static std::map<int, std::unique_ptr<Sequence>> sequences;
    auto& sequence = sequences[images];
    if (!sequence) {
        sequence = std::make_unique<Sequence>(images);
    }
    return *sequence;
}

// The annotated document and its file, written once by the program's Save.
struct Annotated {
    Annotated(int records, int images) : doc(prompter, nullptr, false) {
        const Sequence& sequence = SequenceOf(kImages * images);
        doc.sequence.sequenceDir = sequence.dir.string() + "/";
        doc.sequence.fileNames = ListSequence(doc.sequence.sequenceDir, "*.pgm");
        const int imageCount = int(doc.sequence.fileNames.size());
        for (const char* person : {"left_hand", "right_hand"}) {
            doc.model.BuildPersons().AddEntry(person);
        }
        for (const char* gesture : {"beat", "deictic", "iconic", "metaphoric", "emblem"}) {
            doc.model.BuildGestures().AddEntry(gesture);
        }
        const int objectsPerLayer = kObjects * records / 2;
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.model.AddLayer(LayerType::Segmentation, l == 0 ? "hand" : "face");
            layer->SetModality(l, doc.model.Persons());
            SegStore& store = *layer->Segmentation();
            for (int k = 0; k < objectsPerLayer; ++k) {
                SegObject object;
                object.imageIndex = int((long long)k * imageCount / objectsPerLayer);
                for (int c = 0; c < kContours; ++c) {
                    Contour contour;
                    contour.inner = c > 0;
                    for (int p = 0; p < kPoints; ++p) {
                        contour.points.push_back(
                            ContourPoint{100 + (p * 37 + k) % 500, 80 + (p * 53 + c) % 400, 0});
                    }
                    SetMainPoint(contour, 0, 1);
                    SetMainPoint(contour, kPoints / 2, 2);
                    object.contours.push_back(std::move(contour));
                }
                store.objects.push_back(std::move(object));
                FingerSet& tips = store.FingerSetFor(store.objects.back().imageIndex);
                tips.tips[kThumb] = FingerTip{200 + k % 50, 300};
            }
        }
        const int eventsPerLayer = kEvents * records / 2;
        for (int l = 0; l < 2; ++l) {
            Layer* layer = doc.model.AddLayer(LayerType::Gestures, l == 0 ? "left" : "right");
            layer->SetModality(l, doc.model.Persons());
            for (int k = 0; k < eventsPerLayer; ++k) {
                const auto start = std::uint32_t((long long)k * (imageCount - 8) / eventsPerLayer);
                layer->Events()->Append(
                    GestureEvent{{start, start + 7, true}, {start + 2, start + 4, true}, k % 5});
            }
        }
        path = (sequence.dir / ("annotations-" + std::to_string(records) + ".txt")).string();
        doc.annotationFileName = path;
        ok = doc.WriteAnnotationFile();
        bytes = ok ? fs::file_size(path) : 0;
    }

    RecordingPrompter prompter;
    CtavloDoc doc;
    std::string path;
    std::uintmax_t bytes = 0;
    bool ok = false;
};

Annotated& AnnotatedOf(int records, int images) {
    static std::map<std::pair<int, int>, std::unique_ptr<Annotated>> cache;
    auto& annotated = cache[{records, images}];
    if (!annotated) {
        annotated = std::make_unique<Annotated>(records, images);
    }
    return *annotated;
}

// The whole file into memory with plain system calls, the way the reader reads it: a buffer
// sized once from the file's length (one byte more, so that the end of the file shows as a read
// of nothing) and left uninitialised, read until the system reports the end. A buffer that is
// zero-filled first (std::string::resize) would charge the baseline a pass over its memory that
// the reader never makes. The reader's check that the file is a regular one is left out: it is
// the reader's own cost.
bool RawRead(const std::string& path, std::unique_ptr<char[]>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    const std::size_t capacity = ok ? std::size_t(info.st_size) + 1 : 0;
    bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t done = 0;
    while (ok && done < capacity) {
        const ssize_t n = ::read(fd, bytes.get() + done, capacity - done);
        if (n == 0) {
            break;
        }
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    ::close(fd);
    return ok && done + 1 == capacity;
}

// Seconds of processor time this thread has used: on a machine shared with other work it
// counts only what the measured code itself does.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Seconds {
    double wall = 0;
    double cpu = 0;
};

// One raw read of `path` into a fresh buffer, timed.
Seconds RawReadOnce(const std::string& path) {
    const auto start = Clock::now();
    const double cpuStart = ThreadSeconds();
    {
        std::unique_ptr<char[]> bytes;
        RawRead(path, bytes);
        benchmark::DoNotOptimize(bytes.get());
    }
    const double cpu = ThreadSeconds() - cpuStart;
    return Seconds{std::chrono::duration<double>(Clock::now() - start).count(), cpu};
}

// Mean seconds per iteration of each benchmark and arguments, for the growth counter.
std::map<std::tuple<std::string, int, int>, Seconds>& MeanSeconds() {
    static std::map<std::tuple<std::string, int, int>, Seconds> means;
    return means;
}

// Runs `work` once per iteration and times it by hand, so that setting up and tearing down a
// document stays outside; then sets the counters described at the top.
template <typename Setup, typename Work>
void Measure(benchmark::State& state, const std::string& name, Setup setup, Work work) {
    const int records = int(state.range(0));
    const int images = int(state.range(1));
    Annotated& annotated = AnnotatedOf(records, images);
    if (!annotated.ok) {
        state.SkipWithError("cannot write the annotation file");
        return;
    }
    Seconds raw;
    double total = 0;
    double totalCpu = 0;
    for (auto _ : state) {
        auto prepared = setup(annotated);
        const auto start = Clock::now();
        const double cpuStart = ThreadSeconds();
        const bool ok = work(annotated, prepared);
        totalCpu += ThreadSeconds() - cpuStart;
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        if (!ok) {
            state.SkipWithError("the annotation file did not read or write");
            return;
        }
        // The baseline is read in every iteration, right after the work: this machine's
        // speed drifts from second to second (other work shares it), and a baseline measured
        // apart, before the run, moved the ratio by a tenth either way from run to run. It is
        // the second of two reads, as warm as in a loop of reads: the first after the work
        // found the caches full of the work's records and took longer, which would have made
        // the ratio smaller.
        RawReadOnce(annotated.path);
        const Seconds once = RawReadOnce(annotated.path);
        raw.wall += once.wall;
        raw.cpu += once.cpu;
    }
    const Seconds mean{total / double(state.iterations()), totalCpu / double(state.iterations())};
    MeanSeconds()[{name, records, images}] = mean;
    state.counters["bytes"] = double(annotated.bytes);
    state.counters["x_raw_read"] = total / raw.wall;
    state.counters["x_raw_read_cpu"] = totalCpu / raw.cpu;
    const auto base = MeanSeconds().find({name, 1, 1});
    if ((records != 1 || images != 1) && base != MeanSeconds().end()) {
        state.counters["growth"] = mean.wall / base->second.wall;
        state.counters["growth_cpu"] = mean.cpu / base->second.cpu;
    }
}

struct Nothing {};

void BM_RawRead(benchmark::State& state) {
    Measure(
        state, "RawRead", [](Annotated&) { return std::unique_ptr<char[]>(); },
        [](Annotated& a, std::unique_ptr<char[]>& bytes) { return RawRead(a.path, bytes); });
}

void BM_Format(benchmark::State& state) {
    Measure(
        state, "Format", [](Annotated&) { return std::string(); },
        [](Annotated& a, std::string& text) {
            text = a.doc.FormatAnnotations();
            return !text.empty();
        });
}

void BM_Write(benchmark::State& state) {
    Measure(
        state, "Write", [](Annotated&) { return Nothing(); },
        [](Annotated& a, Nothing&) { return a.doc.WriteAnnotationFile(); });
}

// A reader's document: a fresh one per iteration, as the open flow reads into an emptied one.
struct Reader {
    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
};

void BM_Read(benchmark::State& state) {
    Measure(
        state, "Read", [](Annotated&) { return std::make_unique<Reader>(); },
        [](Annotated& a, std::unique_ptr<Reader>& reader) {
            return reader->doc.OnOpenDocument(a.path) &&
                   reader->doc.ImageCount() == a.doc.ImageCount();
        });
}

// What the reader must do whatever the file holds: list the sequence directory.
void BM_ListSequence(benchmark::State& state) {
    Measure(
        state, "ListSequence", [](Annotated&) { return Nothing(); },
        [](Annotated& a, Nothing&) {
            return int(ListSequence(a.doc.sequence.sequenceDir, "*.pgm").size()) == a.doc.ImageCount();
        });
}

// The document with a sequence that was listed before: "#PATH"/"#TYPE" take the names as they
// are instead of listing the directory again.
struct PrompterHolder {
    RecordingPrompter prompter;
};

// The names are copied when the document is made, outside the time: what the open takes over
// from its listing is the list itself, not a copy of it.
class ListedDocument : private PrompterHolder, public CtavloDoc {
  public:
    explicit ListedDocument(const std::vector<std::string>& names)
        : CtavloDoc(prompter, nullptr, false), names_(names) {}

    // The program's read of an annotation file.
    bool Read(const std::string& path) { return ReadAnnotationFile(path); }

  protected:
    bool LoadSequence(const std::string&, const std::string&) override {
        sequence.fileNames = std::move(names_);
        return !sequence.fileNames.empty();
    }

  private:
    std::vector<std::string> names_;
};

void BM_Parse(benchmark::State& state) {
    Measure(
        state, "Parse",
        [](Annotated& a) { return std::make_unique<ListedDocument>(a.doc.sequence.fileNames); },
        [](Annotated& a, std::unique_ptr<ListedDocument>& doc) {
            return doc->Read(a.path) && doc->sequence.fileNames.size() == a.doc.sequence.fileNames.size() &&
                   doc->model.Layers().size() == 4;
        });
}

void BM_RawList(benchmark::State& state) {
    Measure(
        state, "RawList", [](Annotated&) { return Nothing(); },
        [](Annotated& a, Nothing&) {
            DIR* dir = ::opendir(a.doc.sequence.sequenceDir.c_str());
            if (dir == nullptr) {
                return false;
            }
            int entries = 0;
            while (const dirent* entry = ::readdir(dir)) {
                benchmark::DoNotOptimize(entry->d_name[0]);
                ++entries;
            }
            ::closedir(dir);
            return entries > a.doc.ImageCount();
        });
}

// A file whose person list holds 100,000 entries, in sorted order (0) or the reverse (1), on
// a sequence of one image. x_sorted: the reversed list's time over the sorted one's in this
// process; about 1 when reading a list costs the same in any order.
void BM_PersonList(benchmark::State& state) {
    constexpr int kEntries = 100000;
    const bool reversed = state.range(0) != 0;
    std::string text = "#PATH ./\n#TYPE pgm\n#Person_Modality_List\n";
    for (int i = 0; i < kEntries; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%d p%07d\n", i, reversed ? kEntries - i : i);
        text += line;
    }
    text +=
        "#ENDLIST\n#Action_Gesture_List\n#ENDLIST\n#Annotation_Layers\n#ENDLIST\n"
        "#OBJECTLIST\n#ENDLIST\n#FINGERLIST\n#ENDLIST\n#EVENTLIST\n#ENDLIST\n";
    const std::vector<std::string> names = {"img000000.pgm"};
    double total = 0;
    for (auto _ : state) {
        ListedDocument doc(names);
        const auto start = Clock::now();
        const bool ok = doc.ParseAnnotations(text) && doc.model.Persons().Count() == kEntries;
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        if (!ok) {
            state.SkipWithError("the person list did not read");
            return;
        }
    }
    static double sortedMean = 0;
    const double mean = total / double(state.iterations());
    if (!reversed) {
        sortedMean = mean;
    } else if (sortedMean > 0) {
        state.counters["x_sorted"] = mean / sortedMean;
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1, 1})->Args({10, 1})->Args({1, 10});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RawRead)->Apply(Sizes);
BENCHMARK(BM_Format)->Apply(Sizes);
BENCHMARK(BM_Write)->Apply(Sizes);
BENCHMARK(BM_Read)->Apply(Sizes);
BENCHMARK(BM_ListSequence)->Apply(Sizes);
BENCHMARK(BM_Parse)->Apply(Sizes);
BENCHMARK(BM_RawList)->Apply(Sizes);
BENCHMARK(BM_PersonList)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
