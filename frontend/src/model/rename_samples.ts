// The four built-in items the Rename list shows until the first file is loaded.
import type { RenameItem } from './bindings';

const breakingBad = {
  n: 'Breaking Bad',
  'show name': 'Breaking Bad',
  s00e00: 'S05E14',
  t: 'Ozymandias',
  'episode name': 'Ozymandias',
  'season number': '5',
  'episode number': '14',
  vf: '720p',
  resolution: '720p',
  source: 'HDTV',
  vc: 'x264',
  'video codec': 'x264',
  group: 'KILLERS',
  'release group': 'KILLERS',
};

export const SAMPLE_ITEMS: readonly RenameItem[] = [
  {
    id: 'sample-1',
    originalName: 'Breaking.Bad.S05E14.720p.HDTV.x264-KILLERS.mkv',
    ext: 'mkv',
    bindings: breakingBad,
    isSample: true,
    mediaKind: 'tv',
  },
  {
    id: 'sample-2',
    originalName: 'Breaking.Bad.S05E15.720p.HDTV.x264-KILLERS.mkv',
    ext: 'mkv',
    bindings: {
      ...breakingBad,
      s00e00: 'S05E15',
      t: 'Granite State',
      'episode name': 'Granite State',
      'episode number': '15',
    },
    isSample: true,
    mediaKind: 'tv',
  },
  {
    id: 'sample-3',
    originalName: 'The.Office.US.S03E01.DVDRip.XviD-SAiNTS.avi',
    ext: 'avi',
    bindings: {
      n: 'The Office (US)',
      'show name': 'The Office (US)',
      s00e00: 'S03E01',
      t: 'Gay Witch Hunt',
      'episode name': 'Gay Witch Hunt',
      'season number': '3',
      'episode number': '01',
      source: 'DVDRip',
      vc: 'XviD',
      'video codec': 'XviD',
      group: 'SAiNTS',
      'release group': 'SAiNTS',
    },
    isSample: true,
    mediaKind: 'tv',
  },
  {
    id: 'sample-4',
    originalName: 'random_video_file.mp4',
    ext: 'mp4',
    bindings: null,
    isSample: true,
    mediaKind: null,
  },
];
