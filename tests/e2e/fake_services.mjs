// Fake catalogue and subtitle services on 127.0.0.1 for the window tests: one
// plain-http server on a random port answering the routes the program's
// clients request, from a small catalogue a test may change.
//
//   const fake = await FakeServices.start();
//   const driver = await Driver.start({ env: fake.env() });   // the four URL variables
//   fake.data.shows.push({ id: 9, name: 'Other', imdbId: 'tt9', episodes: [...] });
//   fake.set('tvmaze episodes', () => ({ status: 500, body: 'down' }));
//   const release = fake.hold();              // every answer waits until release()
//   fake.hold('tmdb tv season');              // or one route's only
//   fake.requests('tvmaze search/shows');     // what was asked: {route, method, path, query, headers, body}
//   fake.reset();                              // default data and handlers, holds released; empty log
//   await fake.stop();
//
// A handler gets the request record (query as a plain object, body parsed
// when it is JSON) and answers either {status, body, headers} (an object body
// is sent as JSON, a string as it is) or any other value, sent as a 200 JSON
// answer. Routes, by service base:
//   tmdb (".../3"):                 'tmdb search/tv', 'tmdb tv season', 'tmdb search/movie'
//   tvmaze:                         'tvmaze search/shows', 'tvmaze episodes'
//   omdb (one endpoint, by query):  'omdb search', 'omdb season', 'omdb detail'
//   opensubtitles (".../api/v1"):   'opensubtitles subtitles', 'opensubtitles login',
//                                   'opensubtitles download', 'opensubtitles file'
// Anything else answers 404 and is logged with route null.
import http from 'node:http';

export function default_data() {
  return {
    // One series in every TV catalogue: TVmaze and TMDB by id, OMDb by imdbId.
    shows: [
      {
        id: 101,
        name: 'Harbor Lights',
        imdbId: 'tt0101',
        episodes: [
          { season: 1, number: 1, name: 'Pilot', airdate: '2019-03-04' },
          { season: 1, number: 2, name: 'Low Tide', airdate: '2019-03-11' },
          {
            season: 1,
            number: 3,
            name: 'The Lighthouse',
            airdate: '2019-03-18',
          },
          { season: 2, number: 1, name: 'Return', airdate: '2020-04-02' },
        ],
      },
    ],
    movies: [
      {
        id: 201,
        title: 'Night Train',
        imdbId: 'tt0201',
        releaseDate: '2011-06-10',
      },
    ],
    // Search hits of the subtitle service, as it writes them.
    subtitles: [
      {
        attributes: {
          release: 'Harbor.Lights.S01E01.720p',
          language: 'en',
          download_count: 120,
          hearing_impaired: false,
          hd: true,
          moviehash_match: false,
          uploader: { name: 'someone' },
          files: [{ file_id: 5001 }],
        },
      },
    ],
    // Subtitle file texts by file id.
    files: { 5001: '1\n00:00:01,000 --> 00:00:02,000\nHello\n' },
    // What the login answers; null makes it refuse with 401.
    loginToken: 'fake-session-token',
  };
}

const contains = (text, query) =>
  String(text)
    .toLowerCase()
    .includes(String(query ?? '').toLowerCase());
const not_found = (message) => ({
  status: 404,
  body: { status_message: message },
});

function default_handlers(fake) {
  const show = (id) => fake.data.shows.find((s) => String(s.id) === String(id));
  const by_imdb = (id) => fake.data.shows.find((s) => s.imdbId === id) ?? fake.data.movies.find((m) => m.imdbId === id);
  return {
    'tmdb search/tv': (req) => ({
      results: fake.data.shows
        .filter((s) => contains(s.name, req.query.query))
        .map((s) => ({ id: s.id, name: s.name })),
    }),
    'tmdb tv season': (req) => {
      const s = show(req.params.id);
      const season = Number(req.params.season);
      const episodes = (s?.episodes ?? []).filter((e) => e.season === season);
      if (!s || episodes.length === 0) return not_found('The resource you requested could not be found.');
      return {
        episodes: episodes.map((e) => ({
          episode_number: e.number,
          name: e.name,
          air_date: e.airdate ?? null,
        })),
      };
    },
    'tmdb search/movie': (req) => ({
      results: fake.data.movies
        .filter((m) => contains(m.title, req.query.query))
        .filter((m) => !req.query.primary_release_year || m.releaseDate?.startsWith(req.query.primary_release_year))
        .map((m) => ({
          id: m.id,
          title: m.title,
          release_date: m.releaseDate ?? null,
        })),
    }),
    'tvmaze search/shows': (req) =>
      fake.data.shows
        .filter((s) => contains(s.name, req.query.q))
        .map((s) => ({ score: 1, show: { id: s.id, name: s.name } })),
    'tvmaze episodes': (req) => {
      const s = show(req.params.id);
      if (!s) return { status: 404, body: { name: 'Not Found', status: 404 } };
      return s.episodes.map((e) => ({
        season: e.season,
        number: e.number,
        name: e.name,
        airdate: e.airdate ?? null,
      }));
    },
    'omdb search': (req) => {
      const list = req.query.type === 'movie' ? fake.data.movies : fake.data.shows;
      const hits = list
        .filter((x) => contains(x.name ?? x.title, req.query.s))
        .filter((x) => !req.query.y || x.releaseDate?.startsWith(req.query.y))
        .map((x) => ({
          Title: x.name ?? x.title,
          imdbID: x.imdbId,
          Type: req.query.type,
        }));
      if (hits.length === 0)
        return {
          Response: 'False',
          Error: `${req.query.type === 'movie' ? 'Movie' : 'Series'} not found!`,
        };
      return {
        Search: hits,
        totalResults: String(hits.length),
        Response: 'True',
      };
    },
    'omdb season': (req) => {
      const season = Number(req.query.Season);
      const episodes = (by_imdb(req.query.i)?.episodes ?? []).filter((e) => e.season === season);
      if (episodes.length === 0) return { Response: 'False', Error: 'Series or season not found!' };
      return {
        Season: String(season),
        Episodes: episodes.map((e) => ({
          Title: e.name,
          Episode: String(e.number),
          Released: e.airdate ?? 'N/A',
        })),
        Response: 'True',
      };
    },
    'omdb detail': (req) => {
      const found = by_imdb(req.query.i);
      if (!found) return { Response: 'False', Error: 'Incorrect IMDb ID.' };
      return {
        Title: found.name ?? found.title,
        Released: found.releaseDate ?? 'N/A',
        Response: 'True',
      };
    },
    'opensubtitles subtitles': () => ({
      total_count: fake.data.subtitles.length,
      data: fake.data.subtitles,
    }),
    'opensubtitles login': () =>
      fake.data.loginToken === null
        ? {
            status: 401,
            body: { message: 'Error, invalid username/password', status: 401 },
          }
        : { token: fake.data.loginToken, status: 200 },
    'opensubtitles download': (req) => {
      const id = req.body?.file_id;
      if (!(id in fake.data.files)) return not_found('file not found');
      return {
        link: `${fake.base}/opensubtitles/files/${id}`,
        file_name: `${id}.srt`,
        remaining: 99,
        allowed: 100,
      };
    },
    'opensubtitles file': (req) =>
      req.params.id in fake.data.files
        ? {
            status: 200,
            body: fake.data.files[req.params.id],
            headers: { 'content-type': 'application/x-subrip' },
          }
        : { status: 404, body: 'not found' },
  };
}

// [service prefix, method, pattern, route]; OMDb's one endpoint is told apart by its query.
const ROUTES = [
  ['GET', /^\/tmdb\/3\/search\/tv$/, 'tmdb search/tv'],
  ['GET', /^\/tmdb\/3\/tv\/(?<id>\d+)\/season\/(?<season>-?\d+)$/, 'tmdb tv season'],
  ['GET', /^\/tmdb\/3\/search\/movie$/, 'tmdb search/movie'],
  ['GET', /^\/tvmaze\/search\/shows$/, 'tvmaze search/shows'],
  ['GET', /^\/tvmaze\/shows\/(?<id>\d+)\/episodes$/, 'tvmaze episodes'],
  ['GET', /^\/omdb\/?$/, (q) => ('s' in q ? 'omdb search' : 'Season' in q ? 'omdb season' : 'omdb detail')],
  ['GET', /^\/opensubtitles\/api\/v1\/subtitles$/, 'opensubtitles subtitles'],
  ['POST', /^\/opensubtitles\/api\/v1\/login$/, 'opensubtitles login'],
  ['POST', /^\/opensubtitles\/api\/v1\/download$/, 'opensubtitles download'],
  ['GET', /^\/opensubtitles\/files\/(?<id>\d+)$/, 'opensubtitles file'],
];

function match_route(method, pathname, query) {
  for (const [m, pattern, route] of ROUTES) {
    const found = pattern.exec(pathname);
    if (m === method && found)
      return {
        route: typeof route === 'function' ? route(query) : route,
        params: { ...found.groups },
      };
  }
  return { route: null, params: {} };
}

function send(res, answer) {
  const full =
    answer && typeof answer === 'object' && 'status' in answer && 'body' in answer
      ? answer
      : { status: 200, body: answer };
  const text = typeof full.body === 'string' ? full.body : JSON.stringify(full.body);
  const type = typeof full.body === 'string' ? 'text/plain; charset=utf-8' : 'application/json';
  res.writeHead(full.status, { 'content-type': type, ...(full.headers ?? {}) });
  res.end(text);
}

export class FakeServices {
  static async start() {
    const fake = new FakeServices();
    fake.reset();
    fake.server = http.createServer((req, res) => fake.#serve(req, res));
    await new Promise((resolve) => fake.server.listen(0, '127.0.0.1', resolve));
    fake.base = `http://127.0.0.1:${fake.server.address().port}`;
    return fake;
  }

  // The base URLs, in the form of the real ones.
  get urls() {
    return {
      tmdb: `${this.base}/tmdb/3`,
      tvmaze: `${this.base}/tvmaze`,
      omdb: `${this.base}/omdb`,
      opensubtitles: `${this.base}/opensubtitles/api/v1`,
    };
  }

  // The test build's variables pointing every service here.
  env() {
    const u = this.urls;
    return {
      REELWRIGHT_TEST_TMDB_URL: u.tmdb,
      REELWRIGHT_TEST_TVMAZE_URL: u.tvmaze,
      REELWRIGHT_TEST_OMDB_URL: u.omdb,
      REELWRIGHT_TEST_OPENSUBTITLES_URL: u.opensubtitles,
    };
  }

  reset() {
    this.data = default_data();
    this.handlers = default_handlers(this);
    for (const hold of Object.values(this.holds ?? {})) hold.release();
    this.holds = {};
    this.log = [];
  }

  set(route, handler) {
    if (!(route in this.handlers)) throw new Error(`no such route: ${route}`);
    this.handlers[route] = handler;
  }

  // Holds the answers of `route` (of every route when none is named) until
  // the function returned is called: "a late answer" as a condition the test
  // controls, not a time that a loaded machine may outrun.
  hold(route = '*') {
    let release;
    const held = new Promise((r) => (release = r));
    const hold = {
      held,
      release: () => {
        if (this.holds[route] === hold) delete this.holds[route];
        release();
      },
    };
    this.holds[route] = hold;
    return hold.release;
  }

  // The logged requests, all or of one route.
  requests(route) {
    return route === undefined ? [...this.log] : this.log.filter((r) => r.route === route);
  }

  async stop() {
    this.server.closeAllConnections?.();
    await new Promise((r) => this.server.close(r));
  }

  async #serve(req, res) {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const raw = Buffer.concat(chunks).toString('utf8');
    const url = new URL(req.url, this.base);
    const query = Object.fromEntries(url.searchParams);
    const { route, params } = match_route(req.method, url.pathname, query);
    let body = raw;
    try {
      if (raw) body = JSON.parse(raw);
    } catch {}
    const record = {
      route,
      method: req.method,
      path: url.pathname,
      query,
      params,
      headers: req.headers,
      body,
    };
    this.log.push(record);
    const hold = this.holds[route] ?? this.holds['*'];
    if (hold) await hold.held;
    if (!route)
      return send(res, {
        status: 404,
        body: { status_message: 'no such route' },
      });
    try {
      send(res, await this.handlers[route](record));
    } catch (e) {
      send(res, { status: 500, body: String(e?.stack ?? e) });
    }
  }
}
