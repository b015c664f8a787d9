// A fake program behind the mocked page bridge (`vi.mock('@/shell/bridge', () =>
// ({ invoke: vi.fn() }))`): each command answers from `answers` by its name; a
// function answer gets the arguments, an Error answer is a rejection with its text.
export function answerCommands(invoke, answers) {
  invoke.mockImplementation(async (name, args) => {
    const answer = answers[name]
    if (answer instanceof Error) throw answer.message
    return typeof answer === 'function' ? answer(args) : answer
  })
}

// The arguments of every call of one command, in order.
export const callsOf = (invoke, name) => invoke.mock.calls.filter(([n]) => n === name).map(([, args]) => args)
