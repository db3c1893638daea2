// Naming-scheme rendering speed, beside Lua 5.4 evaluating the same
// expressions in the same run.
//
//   naming_bench [--maps N] [--rounds R]
//
// Each file's 22 bindings start as plain (name, text) pairs, as the command
// layer holds them. Three figures per scheme and engine, the same work on
// both sides:
//   eval:          the scheme compiled once, the bindings already in the
//                  engine's own form (our map; a Lua table built beforehand);
//   bind+eval:     the bindings turned into that form for every file (our
//                  map; a fresh Lua table), then evaluated;
//   compile+bind+eval: also compiled for every file (the window's preview,
//                  which compiles on every call; luaL_loadstring for Lua).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/format/naming_scheme.h"

#ifdef REELWRIGHT_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using reelwright::format::compile_naming_scheme;
using reelwright::format::NamingBindings;
using reelwright::format::render_naming_scheme;
using Clock = std::chrono::steady_clock;

class Lcg {
 public:
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 33;
  }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }

 private:
  std::uint64_t state_ = 0x5EED;
};

constexpr const char* kWords[] = {"Harbour", "Night",    "Train",  "Dark",  "Sea",   "Crown",
                                  "Office",  "Expanse",  "Léon",   "Fargo", "Peaks", "Robot",
                                  "Lost",    "Stranger", "Things", "Wire",  "Heat",  "Dune"};
constexpr const char* kArticles[] = {"The ", "A ", "", "", "An "};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The bindings a file gets from the command layer: 22 texts.
std::vector<Pairs> make_pairs(int count) {
  Lcg rng;
  std::vector<Pairs> maps;
  maps.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string show = std::string(rng.pick(kArticles)) + rng.pick(kWords) + " " + rng.pick(kWords);
    std::string title = std::string(rng.pick(kWords)) + " of the " + rng.pick(kWords);
    int season = static_cast<int>(rng.next() % 12) + 1,
        episode = static_cast<int>(rng.next() % 24) + 1;
    char s00e00[16];
    std::snprintf(s00e00, sizeof s00e00, "S%02dE%02d", season, episode);
    Pairs b{
        {"n", show},
        {"show name", show},
        {"t", title},
        {"episode name", title},
        {"s", std::to_string(season)},
        {"season", std::to_string(season)},
        {"season number", std::to_string(season)},
        {"e", std::to_string(episode)},
        {"episode", std::to_string(episode)},
        {"episode number", std::to_string(episode)},
        {"s00e00", s00e00},
        {"y", std::to_string(1990 + rng.next() % 35)},
        {"year", "2011"},
        {"d", "2011-04-17"},
        {"air date", "2011-04-17"},
        {"ext", "mkv"},
        {"vf", "1080p"},
        {"source", "WEB-DL"},
        {"vc", "x264"},
        {"ac", "AAC"},
        {"group", "GRP"},
        {"crc32", "0A1B2C3D"},
    };
    maps.push_back(std::move(b));
  }
  return maps;
}

struct Figures {
  double eval_ns = 0;
  double bind_eval_ns = 0;
  double compile_bind_eval_ns = 0;
};

// Best of `rounds` passes over all files, in nanoseconds per file.
template <typename F>
double time_per_file(std::size_t files, int rounds, F&& work) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (std::size_t i = 0; i < files; ++i) work(i);
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / static_cast<double>(files));
  }
  return best;
}

NamingBindings to_bindings(const Pairs& pairs) {
  NamingBindings b;
  b.reserve(pairs.size());
  for (const auto& [k, v] : pairs) b.emplace(k, reelwright::format::Value(v));
  return b;
}

std::size_t g_sink = 0;  // keeps the optimiser from dropping the work

Figures bench_engine(const char* scheme, const std::vector<Pairs>& files, int rounds) {
  Figures f;
  auto compiled = compile_naming_scheme(scheme);
  if (!compiled) {
    std::fprintf(stderr, "scheme does not compile: %s\n", compiled.error().display().c_str());
    std::exit(1);
  }
  std::vector<NamingBindings> maps;
  for (const auto& p : files) maps.push_back(to_bindings(p));
  f.eval_ns = time_per_file(files.size(), rounds, [&](std::size_t i) {
    auto r = render_naming_scheme(*compiled, maps[i]);
    g_sink += r ? r->size() : 0;
  });
  f.bind_eval_ns = time_per_file(files.size(), rounds, [&](std::size_t i) {
    auto r = render_naming_scheme(*compiled, to_bindings(files[i]));
    g_sink += r ? r->size() : 0;
  });
  f.compile_bind_eval_ns = time_per_file(files.size(), rounds, [&](std::size_t i) {
    auto c = compile_naming_scheme(scheme);
    auto r = render_naming_scheme(*c, to_bindings(files[i]));
    g_sink += r ? r->size() : 0;
  });
  return f;
}

#ifdef REELWRIGHT_HAVE_LUA

// The two naming functions the second scheme uses, as Lua C functions with
// the same rules.
int lua_sort_name(lua_State* L) {
  std::size_t n;
  const char* s = luaL_tolstring(L, 1, &n);
  std::string_view t(s, n);
  for (std::string_view a : {"the", "an", "a"}) {
    if (t.size() <= a.size() || t[a.size()] != ' ') continue;
    bool same = true;
    for (std::size_t i = 0; i < a.size() && same; ++i) same = (t[i] | 0x20) == a[i];
    if (!same) continue;
    std::string out(t.substr(a.size() + 1));
    out += ", ";
    out += t.substr(0, a.size());
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  }
  lua_pushvalue(L, -1);
  return 1;
}

int lua_pad(lua_State* L) {
  std::size_t n;
  const char* s = luaL_tolstring(L, 1, &n);
  lua_Integer width = luaL_checkinteger(L, 2);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < n; ++i) chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  if (width <= 0 || chars >= static_cast<std::size_t>(width)) {
    lua_pushlstring(L, s, n);
    return 1;
  }
  std::string out(static_cast<std::size_t>(width) - chars, '0');
  out.append(s, n);
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// A fresh environment table: every binding (names with spaces included),
// plus the functions.
void push_env(lua_State* L, const Pairs& m) {
  lua_createtable(L, 0, static_cast<int>(m.size()) + 2);
  for (const auto& [k, v] : m) {
    lua_pushlstring(L, v.data(), v.size());
    lua_setfield(L, -2, k.c_str());
  }
  lua_getfield(L, LUA_REGISTRYINDEX, "sort_name");
  lua_setfield(L, -2, "sort_name");
  lua_getfield(L, LUA_REGISTRYINDEX, "pad");
  lua_setfield(L, -2, "pad");
}

// Runs the function below the environment table on top of the stack in that
// environment and appends its string result.
void run_chunk(lua_State* L, std::string& out) {
  lua_setupvalue(L, -2, 1);
  if (lua_pcall(L, 0, 1, 0) == LUA_OK) {
    std::size_t n;
    const char* s = lua_tolstring(L, -1, &n);
    if (s) out.append(s, n);
  }
  lua_pop(L, 1);
}

Figures bench_lua(const std::vector<std::string>& exprs, const std::vector<std::string>& literals,
                  const std::vector<Pairs>& files, int rounds) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushcfunction(L, lua_sort_name);
  lua_setfield(L, LUA_REGISTRYINDEX, "sort_name");
  lua_pushcfunction(L, lua_pad);
  lua_setfield(L, LUA_REGISTRYINDEX, "pad");
  std::vector<int> refs;
  for (const auto& e : exprs) {
    if (luaL_loadstring(L, e.c_str()) != LUA_OK) {
      std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
    refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  // The ready tables of the eval case, one per file, built before timing.
  std::vector<int> tables;
  for (const auto& p : files) {
    push_env(L, p);
    tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  Figures f;
  f.eval_ns = time_per_file(files.size(), rounds, [&](std::size_t file) {
    std::string out;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, tables[file]);
      run_chunk(L, out);
      out += literals[i];
    }
    g_sink += out.size();
  });
  f.bind_eval_ns = time_per_file(files.size(), rounds, [&](std::size_t file) {
    std::string out;
    push_env(L, files[file]);  // one table per file, shared by its expressions
    const int env = luaL_ref(L, LUA_REGISTRYINDEX);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
      lua_rawgeti(L, LUA_REGISTRYINDEX, env);
      run_chunk(L, out);
      out += literals[i];
    }
    luaL_unref(L, LUA_REGISTRYINDEX, env);
    g_sink += out.size();
  });
  f.compile_bind_eval_ns = time_per_file(files.size(), rounds, [&](std::size_t file) {
    std::string out;
    push_env(L, files[file]);
    const int env = luaL_ref(L, LUA_REGISTRYINDEX);
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      if (luaL_loadstring(L, exprs[i].c_str()) != LUA_OK) std::exit(1);
      lua_rawgeti(L, LUA_REGISTRYINDEX, env);
      run_chunk(L, out);
      out += literals[i];
    }
    luaL_unref(L, LUA_REGISTRYINDEX, env);
    g_sink += out.size();
  });
  lua_close(L);
  return f;
}
#endif

void report(const char* who, const char* what, const Figures& f) {
  std::printf("%-11s %-44s %8.0f %10.0f %18.0f\n", who, what, f.eval_ns, f.bind_eval_ns,
              f.compile_bind_eval_ns);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000, rounds = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--maps") == 0) count = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  const auto maps = make_pairs(std::max(count, 1));
  std::printf("%d files of %zu bindings, best of %d rounds, ns per file\n", count,
              maps.front().size(), rounds);
  std::printf("%-11s %-44s %8s %10s %18s\n", "", "", "eval", "bind+eval", "compile+bind+eval");

  const char* plain = "{n} - {s00e00} - {t}";
  const char* scripted = "{n.sort_name()} - {pad(episode, 3)}";
  report("reelwright", plain, bench_engine(plain, maps, rounds));
  report("reelwright", scripted, bench_engine(scripted, maps, rounds));
#ifdef REELWRIGHT_HAVE_LUA
  report("lua 5.4", "return n..\" - \"..s00e00..\" - \"..t",
         bench_lua({"return n .. \" - \" .. s00e00 .. \" - \" .. t"}, {""}, maps, rounds));
  report("lua 5.4", "return sort_name(n) / return pad(episode, 3)",
         bench_lua({"return sort_name(n)", "return pad(episode, 3)"}, {" - ", ""}, maps, rounds));
#else
  std::printf("lua 5.4: not built (liblua5.4-dev missing)\n");
#endif
  return g_sink == 42 ? 1 : 0;
}
