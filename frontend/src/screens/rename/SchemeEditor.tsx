// The naming-scheme editor under the two lists: which kind's scheme is edited,
// the field, the preview error, the hints and the field chips.
import { useRef, type ReactNode } from 'react';

import { SegmentedControl } from '../../components/SegmentedControl';
import { scheme_hint_count } from '../../model/rename_texts';
import type { SchemeKind } from './rename_state';

interface ChipGroup {
  title: ReactNode;
  kinds: readonly SchemeKind[];
  chips: readonly string[];
}

const BOTH: readonly SchemeKind[] = ['tv', 'movie'];

const CHIP_GROUPS: readonly ChipGroup[] = [
  { title: 'Always available', kinds: BOTH, chips: ['{name}', '{ext}'] },
  {
    title: (
      <>
        TV, after <b>Match</b> (local, offline)
      </>
    ),
    kinds: ['tv'],
    chips: ['{show name}', '{season number}', '{episode number}'],
  },
  {
    title: (
      <>
        TV, after <b>Fetch Data</b> (real TMDB metadata)
      </>
    ),
    kinds: ['tv'],
    chips: ['{episode name}', '{airdate}'],
  },
  {
    title: (
      <>
        Movies, after <b>Match</b> or <b>Fetch Data</b>
      </>
    ),
    kinds: ['movie'],
    chips: ['{movie name}', '{year}', '{airdate}'],
  },
  {
    title: (
      <>
        Release tags, after <b>Match</b> (TV or movies, local, offline)
      </>
    ),
    kinds: BOTH,
    chips: ['{resolution}', '{source}', '{video codec}', '{audio codec}', '{release group}'],
  },
  {
    title: (
      <>
        Real file probing, after <b>Match</b> (reads the actual file, local, offline)
      </>
    ),
    kinds: BOTH,
    chips: ['{width}', '{height}', '{fps}', '{duration}', '{file size}'],
  },
  {
    title: (
      <>
        File hashing, after <b>Hash Files</b> (reads the whole file - can be slow)
      </>
    ),
    kinds: BOTH,
    chips: ['{crc32}', '{md5}', '{sha1}'],
  },
  {
    title: 'Short names (same fields, Quorrel-style)',
    kinds: BOTH,
    chips: ['{n}', '{s00e00}', '{t}', '{y}', '{vf}', '{vc}', '{ac}', '{group}'],
  },
];

const KIND_OPTIONS = [
  { value: 'tv', label: 'TV Shows' },
  { value: 'movie', label: 'Movies' },
] as const;

interface SchemeEditorProps {
  kind: SchemeKind;
  scheme: string;
  error: string | null;
  // Items that have bindings, and all items.
  withBindings: number;
  all: number;
  onKind: (kind: SchemeKind) => void;
  onScheme: (scheme: string) => void;
}

export function SchemeEditor({ kind, scheme, error, withBindings, all, onKind, onScheme }: SchemeEditorProps) {
  const field = useRef<HTMLInputElement>(null);

  // The chip replaces the field's selection (or goes in at the caret), and
  // the caret ends right after it once the field has the new text.
  const insert = (chip: string) => {
    const el = field.current;
    const start = el?.selectionStart ?? scheme.length;
    const end = el?.selectionEnd ?? start;
    onScheme(scheme.slice(0, start) + chip + scheme.slice(end));
    requestAnimationFrame(() => {
      if (!field.current) return;
      field.current.focus();
      field.current.setSelectionRange(start + chip.length, start + chip.length);
    });
  };

  return (
    <div className="format-editor">
      <div className="modal-field-label">Naming scheme for</div>
      <SegmentedControl
        label="Which kind of item this naming scheme applies to"
        options={KIND_OPTIONS}
        value={kind}
        onChange={onKind}
      />
      <label htmlFor="expression">{kind === 'tv' ? 'TV naming scheme' : 'Movie naming scheme'}</label>
      <input
        id="expression"
        ref={field}
        type="text"
        spellCheck={false}
        autoComplete="off"
        value={scheme}
        onChange={(e) => onScheme(e.target.value)}
      />
      {error !== null && <div className="format-error">{error}</div>}
      <div className="format-hint">
        TV episodes and movies each get their own naming scheme, saved separately; the toggle above switches to the
        other one. The field is free text: literal text plus <code>{'{field}'}</code> placeholders, and the preview
        updates live against {scheme_hint_count(withBindings, all)}. The preview comes from the program's own
        naming-expression engine. Every field below works as a plain <code>{'{field name}'}</code>, spaces and all, with
        no coding. A placeholder also accepts a script expression of the embedded expression language, such as{' '}
        <code>{'{n.to_upper()}'}</code>. Click any field below to insert it at the cursor instead of typing it out.
      </div>
      <div className="format-fields">
        {CHIP_GROUPS.filter((g) => g.kinds.includes(kind)).map((g, i) => (
          <div className="format-fields-group" key={i}>
            <div className="format-fields-group-title">{g.title}</div>
            {g.chips.map((chip) => (
              <button
                key={chip}
                type="button"
                className="format-field-chip"
                title={`Insert ${chip} at the cursor`}
                onClick={() => insert(chip)}
              >
                {chip}
              </button>
            ))}
          </div>
        ))}
      </div>
      <div className="format-hint">
        <b>Match</b> reads season/episode or movie title/year patterns and release tags (resolution, source, video and
        audio codec, release group) from the file names locally, with no network call. Match also probes each file's own
        container header, with no outside tool, for its real resolution, frame rate, duration and codecs: a file-name
        tag wins when a file has both, but <code>{'{resolution}'}</code>, <code>{'{video codec}'}</code> and{' '}
        <code>{'{audio codec}'}</code> fill in from the file when the name lacks the tag, and <code>{'{width}'}</code>,{' '}
        <code>{'{height}'}</code>, <code>{'{fps}'}</code>, <code>{'{duration}'}</code> and <code>{'{file size}'}</code>{' '}
        come only from probing. <b>Hash Files</b> computes <code>{'{crc32}'}</code>, <code>{'{md5}'}</code> and{' '}
        <code>{'{sha1}'}</code> the same way the SFV screen does, as a separate explicit step because hashing reads the
        whole file. <b>Match</b> then runs Fetch Data by itself for whatever it recognised: Fetch Data resolves the
        guesses against online metadata for the title, episode title and air or release date. TV episodes come from
        TMDB, TVmaze or OMDb and movies from TMDB or OMDb, each chosen in <b>Fetch Data Settings</b> (TVmaze is free and
        needs no credential; TMDB and OMDb each need their own free credential, set there). The separate Fetch Data
        button still works alone, for fetching again after changing the source or fixing a guessed name. One batch can
        mix TV and movie files, even against different sources, each file filling only the fields that apply to it. The
        short Quorrel-style names of the last group (<code>{'{n}'}</code>, <code>{'{s00e00}'}</code> and the rest) are
        aliases of the same values as the readable names, and both may be mixed in one scheme.
      </div>
      <div className="format-hint">
        Use <code>/</code> in the scheme to organize files into subfolders as part of renaming, e.g.{' '}
        <code>{'{show name}/{episode name}'}</code> puts each show in its own folder. Missing folders are created
        automatically; nothing outside the file's own folder tree is ever touched.
      </div>
    </div>
  );
}
