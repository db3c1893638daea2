// Bounds for a hung test only, sized for a loaded machine with two cores:
// every wait in the tests ends as soon as its condition holds, so a busy
// machine makes them slower, never failed.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 60_000 });
