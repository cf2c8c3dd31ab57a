function hobnik_expect_error(call, message)
  % Evaluates call (a text) and checks that it fails with message. Octave puts
  % the MEX function's name before the message; MATLAB does not.
  try
    eval(call);
  catch err
    if ~any(strcmp(err.message, {message, ['hobnik: ' message]}))
      error('%s failed with "%s", expected "%s"', call, err.message, message);
    end
    if ~strncmp(err.identifier, 'hobnik:', 7)
      error('%s failed with identifier "%s"', call, err.identifier);
    end
    return;
  end
  error('%s did not fail (expected "%s")', call, message);
end
