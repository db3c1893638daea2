import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';

import { click_backdrop } from '../test_support/backdrop';
import { fake_bridge } from '../test_support/fake_bridge';
import { AppShell } from './AppShell';

// Every call waits for the test; these tests follow the theme's, and the
// shown screen's own calls stay unanswered.
let bridge: ReturnType<typeof fake_bridge>;
const themeCalls = () => bridge.log.filter((c) => c.name.endsWith('_theme'));

const nav = (id: string) => fireEvent.click(document.querySelector(`.sidebar-item[data-screen="${id}"]`)!);
const theme = () => document.documentElement.getAttribute('data-theme');

beforeEach(() => document.documentElement.removeAttribute('data-theme'));
afterEach(() => {
  cleanup();
  delete window.reelwrightBridge;
});

describe('start-up theme', () => {
  test.each([
    ['ocean', 'ocean'],
    ['white', 'white'],
    [null, 'tealwyn'],
    ['', 'tealwyn'],
    [' ocean', 'tealwyn'],
    ['Ocean', 'tealwyn'],
    ['purple', 'tealwyn'],
    [42, 'tealwyn'],
  ])('stored %j shows %s', async (stored, shown) => {
    bridge = fake_bridge();
    render(<AppShell />);
    expect(theme()).toBeNull(); // the first paint uses the default colours
    expect(themeCalls().map((c) => c.name)).toEqual(['get_theme']);
    await bridge.answer('get_theme', stored);
    expect(theme()).toBe(shown);
  });

  test('a rejected call gives the default theme, and the call is never repeated', async () => {
    bridge = fake_bridge();
    render(<AppShell />);
    await bridge.refuse('get_theme', 'settings unreadable');
    expect(theme()).toBe('tealwyn');
    nav('episodes');
    nav('rename');
    expect(themeCalls().filter((c) => c.name === 'get_theme')).toHaveLength(1);
  });

  test('a late answer is applied even after a theme was picked', async () => {
    bridge = fake_bridge();
    render(<AppShell />);
    fireEvent.click(screen.getByTitle('Settings (theme)'));
    fireEvent.click(screen.getByTitle('White background, black text, colorful accents.'));
    expect(theme()).toBe('white');
    await bridge.answer('get_theme', 'sunset');
    expect(theme()).toBe('sunset');
  });
});

describe('screens', () => {
  test('the heading follows the sidebar and only the selected screen exists', () => {
    bridge = fake_bridge();
    render(<AppShell />);
    const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
    expect(heading()).toBe('Rename');
    const names = screen
      .getAllByRole('button')
      .map((b) => b.textContent)
      .slice(0, 6);
    expect(names).toEqual(['Rename', 'Episodes', 'Subtitles', 'SFV', 'Filter', 'List']);

    const panel = document.querySelector('.main-content')!.firstElementChild;
    nav('rename');
    expect(document.querySelector('.main-content')!.firstElementChild).toBe(panel); // kept

    nav('sfv');
    expect(heading()).toBe('SFV');
    expect(document.querySelector('.sidebar-item.selected')!.textContent).toBe('SFV');
    expect(document.querySelectorAll('.sidebar-item-accent')).toHaveLength(1);
    nav('rename');
    expect(document.querySelector('.main-content')!.firstElementChild).not.toBe(panel); // mounted afresh
    expect(document.querySelector('.main-content')!.children).toHaveLength(1);
  });

  test('the footer shows the wordmark and the version', () => {
    bridge = fake_bridge();
    render(<AppShell />);
    expect(screen.getByText('Reelwright').className).toBe('sidebar-wordmark');
    expect(screen.getByText('v0.1.0').className).toBe('sidebar-version');
  });
});

describe('theme dialog', () => {
  test('picking applies at once, saves, and holds the cards until the save answers', async () => {
    bridge = fake_bridge();
    render(<AppShell />);
    await bridge.answer('get_theme', null);
    fireEvent.click(screen.getByTitle('Settings (theme)'));
    const card = (id: string) => document.querySelector(`.theme-card[data-theme-id="${id}"]`) as HTMLButtonElement;
    expect(card('tealwyn').classList.contains('selected')).toBe(true);
    expect(card('tealwyn').textContent).toContain('✓');

    fireEvent.click(card('tealwyn')); // the picked card does nothing
    expect(themeCalls()).toHaveLength(1);

    fireEvent.click(card('black'));
    expect(theme()).toBe('black');
    expect(themeCalls()[1]).toMatchObject({ name: 'save_theme', args: { theme: 'black' } });
    expect(document.querySelectorAll('.theme-card:disabled')).toHaveLength(5);
    fireEvent.click(card('ocean')); // disabled while the save is pending
    expect(themeCalls()).toHaveLength(2);

    await bridge.refuse('save_theme', "Couldn't save");
    expect(document.querySelectorAll('.theme-card:disabled')).toHaveLength(0);
    expect(theme()).toBe('black'); // a failed save is not shown and keeps the theme
    expect(document.querySelector('.modal-note')).toBeNull();
  });

  test('closes on Done and on the backdrop, not on a click inside; reopens on the applied theme', () => {
    bridge = fake_bridge();
    render(<AppShell />);
    fireEvent.click(screen.getByTitle('Settings (theme)'));
    fireEvent.click(document.querySelector('.modal-card')!);
    expect(document.querySelector('.modal-overlay')).not.toBeNull();
    click_backdrop();
    expect(document.querySelector('.modal-overlay')).toBeNull();

    document.documentElement.setAttribute('data-theme', 'sunset');
    fireEvent.click(screen.getByTitle('Settings (theme)'));
    expect(document.querySelector('.theme-card.selected')!.getAttribute('data-theme-id')).toBe('sunset');
    expect(screen.getByText('Settings').className).toBe('modal-title');
    fireEvent.click(screen.getByText('Done'));
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });
});
